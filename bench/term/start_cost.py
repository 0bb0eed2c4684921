#!/usr/bin/env python3
# start cost: how long short runs of programs take, side by side.
#
# Runs each command in turn, interleaved, many times (output thrown away),
# and prints each one's median wall time and its ratio to the first; for
# comparing `kvirbel --version` with a peer's help text, where the cost is
# that of loading the program and its libraries.
#
#   bench/term/start_cost.py [--runs 300] NAME=COMMAND ...
import argparse, shlex, statistics, subprocess, time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=300)
    ap.add_argument("programs", nargs="+")
    a = ap.parse_args()
    specs = [(n, shlex.split(c)) for n, c in (p.split("=", 1) for p in a.programs)]
    times = {n: [] for n, _ in specs}
    for _ in range(a.runs):
        for name, argv in specs:
            t = time.perf_counter()
            subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - t)
    first = statistics.median(times[specs[0][0]])
    for name, _ in specs:
        m = statistics.median(times[name])
        print("  %-24s %.3f ms, %.2f x %s" % (name, m * 1000, m / first, specs[0][0]))


if __name__ == "__main__":
    main()
