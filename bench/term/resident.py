#!/usr/bin/env python3
# resident: the memory of terminal games, side by side at several sizes.
#
# Starts every program at once, each in a private tmux server at each
# size, brings it into a game (a Kvirbel: S on the menu, so sound is off
# once the menu's first notes have played, then Stackle; a Kvirbel whose
# NAME ends in "-on" keeps its sound), lets it play untouched, then reads
# VmRSS and VmHWM from /proc. Prints each round and the medians.
#
#   bench/term/resident.py [--seconds 10] [--repeat 3] [--size 80x25 --size 200x60]
#                          NAME=COMMAND ...
#
# Every program runs in a scratch directory of its own, with HOME there.
import argparse, os, shutil, statistics, subprocess, tempfile, threading, time

START = {"vitetris": [("Enter", 0.3), ("Enter", 0.3), ("Enter", 0.3)],
         "tint": [("1", 0.1), ("Enter", 0.3)], "petris": [("Enter", 0.3), ("Space", 0.3)],
         "bastet": [("Enter", 0.3)]}


def keys_for(name):
    for peer, keys in START.items():
        if name.startswith(peer):
            return keys
    sound_off = [] if name.endswith("-on") else [("s", 0.3)]
    return sound_off + [("2", 0.8), ("Space", 0.3)]


def tmux(sock, *args):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null"] + list(args),
                          capture_output=True, text=True).stdout


def status_kb(pid):
    got = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                got[key] = int(value.split()[0])
    return got


def one(name, command, size, seconds, out):
    cols, rows = size.split("x")
    scratch = tempfile.mkdtemp(prefix="resident.")
    sock = "resident-%d-%s-%s" % (os.getpid(), name, size)
    try:
        tmux(sock, "new-session", "-d", "-x", cols, "-y", rows,
             "cd %s && HOME=%s exec %s" % (scratch, scratch, command))
        time.sleep(1.0)
        for key, pause in keys_for(name):
            tmux(sock, "send-keys", key)
            time.sleep(pause)
        time.sleep(seconds)
        pid = int(tmux(sock, "display", "-p", "#{pane_pid}").strip())
        out[(name, size)] = status_kb(pid)
    finally:
        tmux(sock, "kill-server")
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--size", action="append")
    ap.add_argument("programs", nargs="+")
    a = ap.parse_args()
    sizes = a.size or ["80x25", "200x60"]
    specs = [tuple(p.split("=", 1)) for p in a.programs]
    rounds = []
    for r in range(a.repeat):
        out = {}
        threads = [threading.Thread(target=one, args=(n, c, s, a.seconds, out))
                   for n, c in specs for s in sizes]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        rounds.append(out)
        print("round %d: " % (r + 1) + "  ".join(
            "%s@%s %.2f/%.2f MB" % (n, s, out[(n, s)]["VmRSS"] / 1024, out[(n, s)]["VmHWM"] / 1024)
            for n, _ in specs for s in sizes if (n, s) in out), flush=True)
    print("median over %d rounds, VmRSS / VmHWM after %.0f s of play:" % (a.repeat, a.seconds))
    for n, _ in specs:
        for s in sizes:
            got = [r[(n, s)] for r in rounds if (n, s) in r]
            if got:
                print("  %-28s %-8s %.2f MB / %.2f MB" % (n, s, statistics.median(g["VmRSS"] for g in got) / 1024,
                                                          statistics.median(g["VmHWM"] for g in got) / 1024))


if __name__ == "__main__":
    main()
