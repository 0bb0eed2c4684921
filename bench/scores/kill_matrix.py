#!/usr/bin/env python3
"""Kill -9 at every system call of a hall-of-fame save, on each path of the save.

Not a timed test and not part of ctest: run it by hand, as root (it mounts a
tmpfs in a private mount namespace and plays as nobody):

    python3 bench/scores/kill_matrix.py [--sim build/kvirbel-sim]

A key script quits Sumble at once and enters the name AAA against a table of
five negative scores, so the entry goes in. Paths:
  rename   a plain folder: temporary file, sync, checks, rename
  full     a 4 KB tmpfs holding the table: the temporary file cannot be
           written (ENOSPC), the entry is written over the table in place
  sticky   a 1777 folder holding root's 0666 table, played as nobody: the
           rename is refused (EPERM), the entry is written in place
  new      no table yet: temporary file, then link
A clean run under strace lists the system calls from the first touch of
sumble.dat to the end of the save. For each call and each of its
occurrences, a fresh folder is played with strace killing the game with
SIGKILL on entry to that call. Checked after each kill: the table is exactly
the old bytes or exactly the new ones (60 bytes, sorted), so no entry already
there is lost; then every temporary file is dated two minutes back and the
game is played again, which must end with status 0, no temporary file left,
and the killed table's entries plus AAA merged by the fifth-place rule.
Prints one line per path and exits 1 when anything failed.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

KEYS = "10 1\n20 space\n30 q\n40 y\n60 A A A enter\n90 space\n100 esc\n110 q\n120 y\n"
INSIDE = "KV_KILL_MATRIX_INSIDE"
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def record(name, score):
    return name.encode().ljust(10, b"\0") + struct.pack("<h", score)


OLD = b"".join(record("old%d" % i, -10 * (i + 1)) for i in range(5))
MINE = record("AAA", 0)


def records(table):
    return [table[i:i + 12] for i in range(0, len(table), 12)]


def score(rec):
    return struct.unpack("<h", rec[10:12])[0]


def is_sorted(table):
    s = [score(r) for r in records(table)]
    return len(table) == 60 and s == sorted(s, reverse=True)


def merged(table):
    """The records a save of AAA (score 0) makes of table, as a sorted list."""
    recs = records(table) if table is not None else [record("empty", 0)] * 5
    if 0 > score(recs[4]):
        recs[4] = MINE
    return sorted(recs)


class Path:
    def __init__(self, name, root, sim, keys):
        self.name, self.sim, self.keys = name, sim, keys
        self.dir = os.path.join(root, name)
        self.old = None if name == "new" else OLD

    def prepare(self):
        if self.name == "full":
            if os.path.ismount(self.dir):
                subprocess.run(["umount", self.dir], check=True)
            os.makedirs(self.dir, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k,mode=0755", "tmpfs", self.dir],
                           check=True)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
            os.makedirs(self.dir)
        if self.name == "sticky":
            os.chmod(self.dir, 0o1777)
        if self.old is not None:
            with open(self.table(), "wb") as f:
                f.write(self.old)
            os.chmod(self.table(), 0o666 if self.name == "sticky" else 0o644)

    def table(self):
        return os.path.join(self.dir, "sumble.dat")

    def read_table(self):
        try:
            with open(self.table(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def temporaries(self):
        return [n for n in os.listdir(self.dir) if n.startswith("sumble.dat.")]

    def play(self, strace_args):
        user = NOBODY if self.name == "sticky" else []
        cmd = user + ["strace", "-f", "-qq"] + strace_args + [self.sim, "--keys", self.keys,
                                                              "--dir", self.dir]
        return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE).returncode


def kill_points(path, trace_file):
    """(syscall, occurrence) for each call from the first touch of the table
    to the end of the save, and the table a clean run writes."""
    path.prepare()
    rc = path.play(["-o", trace_file])
    if rc != 0:
        sys.exit("%s: the clean run ended with %d" % (path.name, rc))
    lines = open(trace_file).read().splitlines()
    calls = []
    for line in lines:
        m = re.match(r"\d+\s+(\w+)\(", line)
        if m:
            calls.append((m.group(1), line))
    start = next(i for i, c in enumerate(calls) if '"sumble.dat' in c[1])
    end = next(i for i, c in enumerate(calls) if c[1].split(None, 1)[1].startswith('write(1, "end'))
    expect = {"full": "ENOSPC", "sticky": "rename(", "rename": "rename(", "new": "link("}[path.name]
    body = "\n".join(c[1] for c in calls[start:end])
    if expect not in body or (path.name == "sticky" and "EPERM" not in body):
        sys.exit("%s: the clean run did not take its path (no %s)" % (path.name, expect))
    points, count = [], {}
    for i, (name, _) in enumerate(calls[:end]):
        count[name] = count.get(name, 0) + 1
        if i >= start:
            points.append((name, count[name]))
    return points, path.read_table()


def run_path(path, work):
    traces = os.path.join(work, "traces")  # written by nobody too
    os.makedirs(traces, exist_ok=True)
    os.chmod(traces, 0o1777)
    points, new = kill_points(path, os.path.join(traces, path.name))
    if not is_sorted(new) or sorted(records(new)) != merged(path.old):
        sys.exit("%s: the clean run wrote a wrong table" % path.name)
    faults = {"torn": 0, "lost": 0, "left": 0, "next failed": 0}
    old_kept = new_kept = not_reached = killed_with_temporary = 0
    for name, n in points:
        path.prepare()
        rc = path.play(["-o", "/dev/null", "-e", "inject=%s:signal=SIGKILL:when=%d" % (name, n)])
        if rc != -9 and rc != 128 + 9:
            not_reached += 1  # a call the clean run made and this one did not
            print("  %s:%d not reached (status %d)" % (name, n, rc))
        after = path.read_table()
        if after == path.old:
            old_kept += 1
        elif after == new:
            new_kept += 1
        else:
            faults["torn"] += 1
            print("  %s:%d torn: %r" % (name, n, after))
        if after is not None and path.old is not None and not (after in (path.old, new)):
            if not set(records(path.old)[:4]) <= set(records(after)):
                faults["lost"] += 1
        if path.temporaries():
            killed_with_temporary += 1
        for t in path.temporaries():
            subprocess.run(["touch", "-h", "-d", "2 minutes ago", os.path.join(path.dir, t)],
                           check=True)
        rc = path.play(["-o", "/dev/null"])
        again = path.read_table()
        if rc != 0 or again is None or not is_sorted(again) or sorted(records(again)) != merged(
                after):
            faults["next failed"] += 1
            print("  %s:%d next save: status %d, table %r" % (name, n, rc, again))
        if path.temporaries():
            faults["left"] += 1
            print("  %s:%d temporary files left: %s" % (name, n, path.temporaries()))
    print("%-6s %3d kill points: old table %d, new table %d, temporary file left by the kill %d; torn %d, lost %d, "
          "temporary files left after the next save %d, next save failed %d; not reached %d" %
          (path.name, len(points), old_kept, new_kept, killed_with_temporary, faults["torn"], faults["lost"],
           faults["left"], faults["next failed"], not_reached))
    return sum(faults.values()) == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", default="build/kvirbel-sim")
    ap.add_argument("--paths", default="rename,full,sticky,new")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("kill_matrix: run as root (it mounts a tmpfs and plays as nobody)")
    if os.environ.get(INSIDE) != "1":
        env = dict(os.environ, **{INSIDE: "1"})
        cmd = ["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv
        os.execvpe("unshare", cmd, env)
    sim = os.path.abspath(args.sim)
    work = tempfile.mkdtemp(prefix="kv-kill-matrix-")
    os.chmod(work, 0o755)
    keys = os.path.join(work, "keys")
    with open(keys, "w") as f:
        f.write(KEYS)
    ok = True
    try:
        for name in args.paths.split(","):
            ok = run_path(Path(name, work, sim, keys), work) and ok
    finally:
        full = os.path.join(work, "full")
        if os.path.ismount(full):
            subprocess.run(["umount", full])
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
