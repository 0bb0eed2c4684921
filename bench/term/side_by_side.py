#!/usr/bin/env python3
# Runs several programs at the same time, each in a private tmux server at
# 80x25, and measures them over the same window: the CPU of the process and
# of every process it starts, all their threads (term_bench.py's method),
# and their threads' context switches. For comparing two builds of
# Kvirbel, or a build against the frame floor, where running them one after
# another would let the shared machine's load decide the result.
#
#   side_by_side.py [--seconds S] [--repeat N] [--keys] [--cpu N] [--copy NAME] NAME=COMMAND ...
#
# Every run also runs a same-build copy of one program (--copy NAME; by
# default the last Kvirbel named, else the last program): its executable
# copied aside, named NAME with "-copy" added (before a final "-off"), and
# started and measured as the others. Its ratio to the program it copies is
# the run's own spread: a difference between builds smaller than that is
# not shown by the run. At least 4 rounds (the default).
#
# A NAME starting with "kvirbel" gets the keys that start an untouched
# Stackle game ("s" first, for sound off, when NAME ends in "-off"), a peer
# named as in term_bench.py the keys that start its game; with
# --keys every program gets an arrow key every 150 ms during the window.
# COMMAND runs in a scratch directory of its own (a program named by a
# relative path is found from the directory this is started in); prints one
# line per program and window, then the median of each over the repeats and
# the spread (lowest and highest) of each program's ratio to the first,
# and last the copy's ratio to the program it copies.
#
# Every program is started in the same calendar second and gets its start
# keys in lockstep with the others, so that two builds of Kvirbel play the
# same game (the bricks are seeded with the second) over the same window.
# The programs start in a turned order each round, reversed every second
# round, so that over an even number of rounds each of two programs starts
# first in half of them. --cpu N runs every program on core N alone
# (taskset), so that all of them wake on the same core under the same
# neighbours.
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import term_bench  # noqa: E402


def tmux(sock, *args):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null"] + list(args),
                          capture_output=True, text=True).stdout.strip()


def start_keys(name):
    """The keys that reach a running game: term_bench.py's for a peer named as
    there (bastet, vitetris, tint, petris), Stackle's for a Kvirbel."""
    if name.startswith("kvirbel"):
        return [(k, 0.6) for k in (["s"] if name.endswith("-off") else []) + ["2", "Space"]]
    for row_name, _, keys in term_bench.programs("", None, 0):
        if row_name == name:
            return keys
    return []


def switches(pid):
    """Context switches of the live threads of pid and its descendants."""
    total = 0
    for p in term_bench.tree_pids(pid):
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/status" % (p, tid)) as f:
                    for line in f:
                        if "ctxt_switches" in line:
                            total += int(line.split()[-1])
            except OSError:
                pass
    return total


def start_games(order, socks):
    """Sends every program the keys that start its game, step by step in
    lockstep, so that games of the same program start in the same tick and,
    seeded in the same second, play the same bricks."""
    keys = {name: start_keys(name) for _, (name, _) in order}
    for step in range(max(len(k) for k in keys.values())):
        pause = 0
        for _, (name, _) in order:
            if step < len(keys[name]):
                tmux(socks[name], "send-keys", keys[name][step][0])
                pause = max(pause, keys[name][step][1])
        time.sleep(pause)


def one_round(specs, seconds, keys, cpu, rotate):
    socks, pids = {}, {}
    scratch = tempfile.mkdtemp(prefix="kvsbs.")
    order = [(i, specs[i]) for i in range(len(specs))]
    turn = (rotate // 2) % len(order)
    order = order[turn:] + order[:turn]
    if rotate % 2:
        order.reverse()
    time.sleep(1.05 - time.time() % 1.0)  # one calendar second: a Kvirbel seeds its bricks with it
    for i, (name, command) in order:
        if cpu is not None:
            command = "taskset -c %d %s" % (cpu, command)
        sock = "kvsbs%d_%d" % (os.getpid(), i)
        socks[name] = sock
        d = os.path.join(scratch, str(i))
        os.makedirs(d)
        tmux(sock, "new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "-c", d, "exec " + command)
    time.sleep(1.0)
    start_games(order, socks)
    for _, (name, _) in order:
        pids[name] = int(tmux(socks[name], "list-panes", "-F", "#{pane_pid}"))
    time.sleep(0.5)
    results, stop = {}, time.monotonic() + seconds

    def press():
        n = 0
        while time.monotonic() < stop:
            n += 1
            for name, _ in specs:
                tmux(socks[name], "send-keys", "Left" if n % 2 else "Right")
            time.sleep(0.15)

    def measure(name):
        s0 = switches(pids[name])
        cpu, _ = term_bench.window_cpu_ns(pids[name], seconds)
        results[name] = (100.0 * cpu / (seconds * 1e9), (switches(pids[name]) - s0) / seconds)

    threads = [threading.Thread(target=measure, args=(n,)) for n, _ in specs]
    if keys:
        threads.append(threading.Thread(target=press))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, _ in specs:
        tmux(socks[name], "kill-server")
    return results


def absolute_program(command):
    """command with its program made absolute when it names a relative path."""
    program, _, rest = command.partition(" ")
    if "/" in program and not os.path.isabs(program):
        program = os.path.abspath(program)
    return program + (" " + rest if rest else "")


def copy_name(name):
    """name with "-copy" added, before a final "-off" (which sets the start keys)."""
    return name[:-4] + "-copy-off" if name.endswith("-off") else name + "-copy"


def with_copy(specs, which, scratch):
    """specs with a same-build copy of the program named which (default: the
    last Kvirbel, else the last program) added after it: its executable
    copied into scratch when the command names one, else the same command."""
    names = [n for n, _ in specs]
    if which is None:
        which = ([n for n in names if n.startswith("kvirbel")] or names)[-1]
    if which not in names:
        sys.exit("side_by_side: --copy %s names no program" % which)
    command = dict(specs)[which]
    words = command.split(" ")
    for i, w in enumerate(words):
        wrapper = os.path.basename(w) in ("env", "taskset", "nice")
        if os.path.isabs(w) and os.path.isfile(w) and os.access(w, os.X_OK) and not wrapper:
            d = tempfile.mkdtemp(prefix="kvcopy.", dir=scratch)
            words[i] = os.path.join(d, os.path.basename(w))
            shutil.copy2(w, words[i])
            break
    at = names.index(which) + 1
    return specs[:at] + [(copy_name(which), " ".join(words))] + specs[at:], which


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--repeat", type=int, default=4, help="rounds, at least 4")
    ap.add_argument("--keys", action="store_true")
    ap.add_argument("--cpu", type=int, default=None, help="run every program on this core alone")
    ap.add_argument("--copy", help="the program a same-build copy runs beside (default: the last Kvirbel)")
    ap.add_argument("programs", nargs="+")
    a = ap.parse_args()
    if a.repeat < 4:
        sys.exit("side_by_side: at least 4 rounds, for medians the machine's load does not decide")
    specs = [(n, absolute_program(c)) for n, c in (p.split("=", 1) for p in a.programs)]
    copies = tempfile.mkdtemp(prefix="kvsbs-copies.")
    specs, copied = with_copy(specs, a.copy, copies)
    rounds = []
    for r in range(a.repeat):
        res = one_round(specs, a.seconds, a.keys, a.cpu, r)
        rounds.append(res)
        print("round %d: " % (r + 1) + "  ".join("%s %.3f %% (%.1f switches/s)" % (n, *res[n])
                                                for n, _ in specs), flush=True)
    first = specs[0][0]
    print("median over %d rounds of %.0f s%s%s:" % (a.repeat, a.seconds, ", a key every 150 ms" if a.keys else "",
                                                  ", all on core %d" % a.cpu if a.cpu is not None else ""))
    for name, _ in specs:
        cpu = statistics.median(r[name][0] for r in rounds)
        sw = statistics.median(r[name][1] for r in rounds)
        ratios = [r[name][0] / r[first][0] for r in rounds]
        print("  %-28s %.3f %% of a core, %.1f switches/s, %.2f x %s (rounds %.2f to %.2f)" %
              (name, cpu, sw, statistics.median(ratios), first, min(ratios), max(ratios)))
    same = [r[copy_name(copied)][0] / r[copied][0] for r in rounds]
    print("  same build: %s / %s %.2f x (rounds %.2f to %.2f)" %
          (copy_name(copied), copied, statistics.median(same), min(same), max(same)))
    shutil.rmtree(copies, ignore_errors=True)


if __name__ == "__main__":
    main()
