#!/usr/bin/env python3
# Which code a wake of the terminal game runs, and on how many pages: runs
# the program under callgrind in a private tmux server at 80x25, brings it
# into an untouched Stackle game with the sound off, then counts over a
# window (10 s untouched, then 10 s with an arrow every 150 ms in a second
# run) the distinct code pages and cache lines it ran, per object, and the
# functions it ran, most instructions first.
#
#   bench/term/wake_code.py [--seconds 10] [--order FILE] PROGRAM
#
# --order writes the program's own functions of both windows as the linker's
# section order (cmake/wake_order.txt): the untouched window's first, then
# those only keys run. Run it on a build linked without the order (or with
# it: the functions are the same) after the wake's code changed.
import argparse, collections, os, re, shutil, subprocess, sys, tempfile, time

HEADER = """\
# The code one wake of the terminal game runs (an untouched game, then what
# keys add), hottest first: the linker keeps these sections together, so a
# wake runs on a few code pages instead of twenty. Written by
# bench/term/wake_code.py --order; a name no longer in the program only
# costs its page.
"""


def tmux(sock, *args):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null"] + list(args),
                          capture_output=True, text=True).stdout.strip()


def profile(program, seconds, keys, scratch):
    """Runs program under callgrind and returns the dump of the window."""
    out = os.path.join(scratch, "keys" if keys else "idle")
    os.makedirs(out)
    sock = "kvwake%d%d" % (os.getpid(), keys)
    tmux(sock, "new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "-c", out,
         "exec valgrind --tool=callgrind --dump-instr=yes --demangle=no "
         "--callgrind-out-file=%s/cg.%%p %s" % (out, os.path.abspath(program)))
    time.sleep(3)
    for k in ("s", "2", "Space"):
        tmux(sock, "send-keys", k)
        time.sleep(1.5)
    subprocess.run(["callgrind_control", "-z"], capture_output=True)
    stop, n = time.monotonic() + seconds, 0
    while time.monotonic() < stop:
        if keys:
            n += 1
            tmux(sock, "send-keys", "Left" if n % 2 else "Right")
        time.sleep(0.15)
    subprocess.run(["callgrind_control", "-d"], capture_output=True)
    time.sleep(1)
    tmux(sock, "kill-server")
    dumps = [f for f in os.listdir(out) if f.endswith(".1")]
    if not dumps:
        sys.exit("wake_code: callgrind wrote no dump in %s" % out)
    return os.path.join(out, dumps[0])


def read_dump(path):
    """(pages, lines, cost, obj): per object the code pages and 64-byte lines
    run, per function the instructions and its object."""
    names, pages, lines = {}, collections.defaultdict(set), collections.defaultdict(set)
    cost, obj = collections.Counter(), {}
    ob = fn = None
    last, call = 0, False

    def name(kind, text):
        m = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[(kind, m.group(1))] = m.group(2)
        return names.get((kind, m.group(1)), text)

    for line in open(path):
        line = line.rstrip("\n")
        key, _, rest = line.partition("=")
        if key in ("ob", "cob"):
            o = name("ob", rest)
            ob = o if key == "ob" else ob
        elif key in ("fn", "cfn"):
            f = name("fn", rest)
            if key == "fn":
                fn = f
                obj[fn] = ob
        elif key in ("fl", "fi", "fe", "cfi", "cfl"):
            name("fl", rest)
        elif key == "calls":
            call = True
        elif line[:1] in tuple("0123456789+-*"):
            words = line.split()
            a = words[0]
            a = last if a == "*" else last + int(a, 0) if a[0] in "+-" else int(a, 0)
            last = a
            pages[ob].add(a >> 12)
            lines[ob].add(a >> 6)
            if not call and len(words) > 2:
                cost[fn] += int(words[-1])
            call = False
    return pages, lines, cost, obj


def report(title, dump, program):
    """Prints the pages and lines per object; returns the program's functions."""
    pages, lines, cost, obj = read_dump(dump)
    print("%s: %d code pages, %d lines" % (title, sum(map(len, pages.values())),
                                           sum(map(len, lines.values()))))
    for o in sorted(pages, key=lambda o: -len(pages[o])):
        print("  %4d pages %5d lines  %s" % (len(pages[o]), len(lines[o]), o))
    program = os.path.realpath(program)
    return [f for f, _ in cost.most_common() if obj[f] and os.path.realpath(obj[f]) == program]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--order", help="write the section order here")
    ap.add_argument("program")
    a = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="kvwake.")
    idle = report("untouched", profile(a.program, a.seconds, False, scratch), a.program)
    keys = report("a key every 150 ms", profile(a.program, a.seconds, True, scratch), a.program)
    if a.order:
        with open(a.order, "w") as f:
            f.write(HEADER)
            for fn in idle + [k for k in keys if k not in idle]:
                f.write(".text.%s\n" % fn)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
