#!/usr/bin/env python3
"""The simulator's peak memory against the length of its key script.

Writes hour.py's scripted Stackle player for each length asked (in hours of
game time, 65,544 ticks an hour), runs kvirbel-sim over the whole script
and prints the script's events and size, the run's peak resident set
(GNU time's, from Debian's package "time") and its wall time. Each length runs
--repeat times, and the median peak is printed with the lowest and the
highest. Several builds (--sim, repeatable) run interleaved, so that their
figures come from the same minutes of a shared machine.

usage: bench/sim/script_peak.py [--hours 1 3 10 30] [--repeat 3] [--sim build/kvirbel-sim ...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hour  # noqa: E402


def peak_kb(sim, keys, ticks, d):
    """(peak resident kB, wall seconds, last line of output) of one run, the
    peak as GNU time reads it: a child forked from this script would count
    the script's own pages before its exec."""
    stats = os.path.join(d, "time")
    out = subprocess.run(["/usr/bin/time", "-o", stats, "-f", "%M %e", sim, "--time", "5", "--keys", keys,
                          "--ticks", str(ticks), "--dir", d], capture_output=True, text=True)
    with open(stats) as f:
        kb, took = f.read().split()[-2:]
    lines = (out.stdout.strip() or out.stderr.strip()).splitlines()
    return int(kb), float(took), lines[-1] if lines else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hours", type=float, nargs="+", default=[1, 3, 10, 30])
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--sim", action="append")
    a = ap.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("script_peak: GNU time is needed (Debian's package time)")
    sims = a.sim or [os.path.join(os.path.dirname(__file__), "../../build/kvirbel-sim")]
    print("| build | hours | events | script | peak RSS (median, lowest-highest) | wall | last line |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="kvpeak.") as scratch:
        for hours in a.hours:
            ticks = int(hours * hour.TICKS)
            keys = os.path.join(scratch, "keys")
            text = hour.script(hour.GAMES["stackle"], 7, ticks)
            with open(keys, "w") as f:
                f.write(text)
            runs = {sim: [] for sim in sims}
            for _ in range(a.repeat):
                for sim in sims:
                    d = tempfile.mkdtemp(dir=scratch)
                    runs[sim].append(peak_kb(os.path.abspath(sim), keys, ticks, d))
            for sim in sims:
                peaks = [kb for kb, _, _ in runs[sim]]
                print("| %s | %g | %d | %.1f MB | %.1f MB (%.1f-%.1f) | %.2f s | %s |" %
                      (sim, hours, text.count("\n"), len(text) / 1e6, statistics.median(peaks) / 1024,
                       min(peaks) / 1024, max(peaks) / 1024, statistics.median(t for _, t, _ in runs[sim]),
                       runs[sim][-1][2]))


if __name__ == "__main__":
    main()
