#!/usr/bin/env python3
# first screen: how long a program takes from start to its first complete
# screen, on a bare pseudo-terminal of 80x25 (no tmux between, so nothing
# but the program's own start-up is measured).
#
#   bench/term/first_screen.py [--runs 20] PROGRAM [ARG ...]
#
# Starts the program RUNS times, each in a fresh session on a new pty with
# TERM=tmux-256color and LC_ALL=C.UTF-8, in a scratch directory (no
# hall-of-fame file lands in the tree); the first screen ends at the first
# 30 ms without output. Prints the median and the slowest start, to the
# first byte and to the end of the first screen, and the screen's size.
import argparse, fcntl, os, select, signal, statistics, struct, sys, tempfile, termios, time


def start(argv, scratch):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    t0 = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(master)
        os.chdir(scratch)
        env = dict(os.environ, TERM="tmux-256color", LC_ALL="C.UTF-8")
        os.execve(argv[0], argv, env)
    os.close(slave)
    return pid, master, t0


def first_screen(argv, scratch, quiet=0.03):
    pid, master, t0 = start(argv, scratch)
    first = last = None
    size = 0
    while True:
        ready, _, _ = select.select([master], [], [], quiet if first else 2.0)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        last = time.monotonic()
        first = first or last
        size += len(chunk)
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(master)
    if first is None:
        sys.exit("first_screen: %s wrote nothing" % argv[0])
    return (first - t0) * 1e3, (last - t0) * 1e3, size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("program", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    if not args.program:
        ap.error("a program to start is needed")
    argv = [os.path.abspath(args.program[0])] + args.program[1:]
    with tempfile.TemporaryDirectory(prefix="kvfirst.") as scratch:
        runs = [first_screen(argv, scratch) for _ in range(args.runs)]
    byte, screen = [r[0] for r in runs], [r[1] for r in runs]
    print("%d starts: first byte %.1f ms median, %.1f max; first screen %.1f ms median, %.1f max; %d bytes" % (
        len(runs), statistics.median(byte), max(byte), statistics.median(screen), max(screen),
        statistics.median(r[2] for r in runs)))


if __name__ == "__main__":
    main()
