#!/usr/bin/env python3
"""Simulates one hour of game time (65,544 ticks) of each game on kvirbel-sim
and reports the wall time and simulated ticks per second.

A scripted player keeps the program busy: it chooses the game in the menu,
starts it, moves, turns and drops bricks, and clears every dialog (game over,
name entry, hall of fame) with a key, so that games follow one another for
the whole hour.

usage: bench/sim/hour.py [build-dir]
"""
import os
import random
import subprocess
import sys
import tempfile
import time

TICKS = 65544
GAMES = {"sumble": ["1"], "stackle": ["2"], "crazle 4 standard": ["3", "4", "s"],
         "crazle 9 double": ["3", "9", "d"]}


def script(choice, seed, ticks=TICKS):
    """Every 140 ticks the menu choice, then Enter in a pass of its own (the
    name dialog ends only on a pass whose last key is Enter), then Space;
    random moves in between; up to the tick given."""
    rng = random.Random(seed)
    lines = []
    for tick in range(10, ticks, 7):
        if tick % 140 < 7:
            lines += [f"{tick} {' '.join(choice)}", f"{tick + 2} enter", f"{tick + 4} space"]
        else:
            lines.append(f"{tick} {rng.choice(['left', 'right', 'up', 'left', 'right', 'down'])}")
    return "\n".join(lines) + "\n"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    sim = os.path.join(build, "kvirbel-sim")
    print(f"{'game':20} {'seconds':>8} {'ticks/s':>12}")
    for name, choice in GAMES.items():
        with tempfile.TemporaryDirectory() as d:
            keys = os.path.join(d, "keys")
            with open(keys, "w") as f:
                f.write(script(choice, 7))
            start = time.perf_counter()
            out = subprocess.run([sim, "--time", "5", "--keys", keys, "--ticks", str(TICKS),
                                  "--dir", d], capture_output=True, text=True, check=False)
            took = time.perf_counter() - start
            last = out.stdout.strip().splitlines()[-1] if out.stdout else out.stderr
            print(f"{name:20} {took:8.3f} {TICKS / took:12.0f}   ({last})")


if __name__ == "__main__":
    main()
