#!/usr/bin/env python3
"""Kill -9 at every system call of a hall-of-fame save, on each path of the save.

Not a timed test and not part of ctest: run it by hand, as root (it mounts a
tmpfs in a private mount namespace and plays as nobody):

    python3 bench/scores/kill_matrix.py [--sim build/kvirbel-sim] [--paths rename,...] [--aged]

A key script quits Sumble at once and enters the name AAA against a table of
five negative scores, so the entry goes in. Paths:
  rename   a plain folder: temporary file, sync, checks, rename
  full     a 4 KB tmpfs holding the table: the temporary file cannot be
           written (ENOSPC), the entry is written over the table in place
  sticky   a 1777 folder holding root's 0666 table, played as nobody: the
           rename is refused (EPERM), the entry is written in place
  new      no table yet: temporary file, then link
  waiting  the table locked by another process (flock) all along: the entry
           is written beside the table as an entry waiting
  merge    an entry waiting (BBB, -5) beside the table from the start: the
           save takes it in, renames it with the new table's mark before
           the rename, and removes it once the new table is durable
A clean run under strace lists the system calls from the first touch of
sumble.dat to the end of the save. For each call and each of its
occurrences, a fresh folder is played with strace killing the game with
SIGKILL on entry to that call. Checked after each kill: the table is exactly
the old bytes or exactly the new ones (60 bytes, sorted), so no entry already
there is lost; then the game is played again (with --aged, every temporary
file dated two minutes back first, for builds whose saves removed only
those), which must end with status 0, no temporary file left,
and the killed table's entries plus AAA merged by the fifth-place rule.
On the waiting path the lock is let go before the next save, which must
take in the entry waiting the kill left, if any; on both waiting paths
each entry counts once ("twice" counts the others), and no entry waiting
is left after the next save. Prints one line per path and exits 1 when
anything failed.
"""
import argparse
import fcntl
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
BBB = record("BBB", -5)


def records(table):
    return [table[i:i + 12] for i in range(0, len(table), 12)]


def score(rec):
    return struct.unpack("<h", rec[10:12])[0]


def is_sorted(table):
    s = [score(r) for r in records(table)]
    return len(table) == 60 and s == sorted(s, reverse=True)


def put_in(recs, rec):
    """The fifth-place rule: rec replaces the fifth when it beats it; sorted."""
    recs = list(recs)
    if score(rec) > score(recs[4]):
        recs[4] = rec
    return sorted(recs, key=score, reverse=True)


def merged(table, waiting=()):
    """The records a save of AAA (score 0) makes of table with the entries
    waiting put in first, as a sorted list."""
    recs = records(table) if table is not None else [record("empty", 0)] * 5
    for w in waiting:
        recs = put_in(recs, w)
    return sorted(put_in(recs, MINE))


def waiting_entry(rec, made):
    return rec + struct.pack("<q", made)


def pending_in(table, waiting):
    """The records of the entries waiting that table does not hold yet: an
    entry renamed with the mark of table's bytes is in it already."""
    mark = fnv_mark(table) if table is not None else None
    out = []
    for name, body in sorted(waiting.items(), key=lambda kv: struct.unpack("<q", kv[1][12:20])):
        if ".in." in name and name.rsplit(".in.", 1)[1] == mark:
            continue
        out.append(body[:12])
    return out


def fnv_mark(table):
    h = 14695981039346656037
    for b in table:
        h = ((h ^ b) * 1099511628211) % (1 << 64)
    return "%016x" % h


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
        self.plant_waiting()

    def table(self):
        return os.path.join(self.dir, "sumble.dat")

    def read_table(self):
        try:
            with open(self.table(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def temporaries(self):
        return [n for n in os.listdir(self.dir)
                if n.startswith("sumble.dat.") and not n.startswith("sumble.dat.pending.")]

    def waiting(self):
        """The entries waiting beside the table: {name: bytes}."""
        out = {}
        for n in os.listdir(self.dir):
            if n.startswith("sumble.dat.pending."):
                with open(os.path.join(self.dir, n), "rb") as f:
                    out[n] = f.read()
        return out

    def plant_waiting(self):
        if self.name == "merge":
            with open(os.path.join(self.dir, "sumble.dat.pending.1000.AbC123"), "wb") as f:
                f.write(waiting_entry(BBB, 1000))

    def play(self, strace_args, held=None):
        user = NOBODY if self.name == "sticky" else []
        cmd = user + ["strace", "-f", "-qq"] + strace_args + [self.sim, "--keys", self.keys,
                                                              "--dir", self.dir]
        holder = None
        if held is None:
            held = self.name == "waiting"
        if held:  # another process (this one) holds the table's lock all along
            holder = os.open(self.table(), os.O_RDONLY)
            fcntl.flock(holder, fcntl.LOCK_EX)
        try:
            return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE).returncode
        finally:
            if holder is not None:
                os.close(holder)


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
    expect = {"full": "ENOSPC", "sticky": "rename(", "rename": "rename(", "new": "link(",
              "waiting": '"sumble.dat.pending.', "merge": '.in.'}[path.name]
    body = "\n".join(c[1] for c in calls[start:end])
    if expect not in body or (path.name == "sticky" and "EPERM" not in body):
        sys.exit("%s: the clean run did not take its path (no %s)" % (path.name, expect))
    points, count = [], {}
    for i, (name, _) in enumerate(calls[:end]):
        count[name] = count.get(name, 0) + 1
        if i >= start:
            points.append((name, count[name]))
    return points, path.read_table()


def run_path(path, work, aged):
    traces = os.path.join(work, "traces")  # written by nobody too
    os.makedirs(traces, exist_ok=True)
    os.chmod(traces, 0o1777)
    points, new = kill_points(path, os.path.join(traces, path.name))
    planted = [BBB] if path.name == "merge" else []
    clean = path.old if path.name == "waiting" else None
    if clean is None and (not is_sorted(new) or sorted(records(new)) != merged(path.old, planted)):
        sys.exit("%s: the clean run wrote a wrong table" % path.name)
    if clean is not None and new != clean:
        sys.exit("%s: the clean run wrote the held table" % path.name)
    if path.name == "waiting":
        new = None  # the killed save never writes the table: only the old one is right
    faults = {"torn": 0, "lost": 0, "left": 0, "next failed": 0, "twice": 0}
    old_kept = new_kept = not_reached = killed_with_temporary = 0
    for name, n in points:
        path.prepare()
        rc = path.play(["-o", "/dev/null", "-e", "inject=%s:signal=SIGKILL:when=%d" % (name, n)])
        if rc != -9 and rc != 128 + 9:
            not_reached += 1  # a call the clean run made and this one did not
            print("  %s:%d not reached (status %d)" % (name, n, rc))
        after = path.read_table()
        waiting = path.waiting()
        if any(len(b) != 20 for b in waiting.values()):
            faults["torn"] += 1
            print("  %s:%d torn entry waiting: %r" % (name, n, waiting))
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
        if aged:
            for t in path.temporaries():
                subprocess.run(["touch", "-h", "-d", "2 minutes ago", os.path.join(path.dir, t)],
                               check=True)
        rc = path.play(["-o", "/dev/null"], held=False)
        again = path.read_table()
        expected = merged(after, pending_in(after, waiting))
        if rc != 0 or again is None or not is_sorted(again) or sorted(records(again)) != expected:
            counts = [sorted(records(again or b"")).count(r) for r in (MINE, BBB)]
            if again is not None and is_sorted(again) and any(
                    c > expected.count(r) for c, r in zip(counts, (MINE, BBB))):
                faults["twice"] += 1
            else:
                faults["next failed"] += 1
            print("  %s:%d next save: status %d, table %r, expected %r" % (name, n, rc, again, expected))
        if path.waiting():
            faults["left"] += 1
            print("  %s:%d entries waiting left: %s" % (name, n, list(path.waiting())))
        if path.temporaries():
            faults["left"] += 1
            print("  %s:%d temporary files left: %s" % (name, n, path.temporaries()))
    print("%-7s %3d kill points: old table %d, new table %d, temporary file left by the kill %d; torn %d, lost %d, "
          "twice %d, temporary files or entries waiting left after the next save %d, next save failed %d; "
          "not reached %d" %
          (path.name, len(points), old_kept, new_kept, killed_with_temporary, faults["torn"], faults["lost"],
           faults["twice"], faults["left"], faults["next failed"], not_reached))
    return sum(faults.values()) == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", default="build/kvirbel-sim")
    ap.add_argument("--paths", default="rename,full,sticky,new,waiting,merge")
    ap.add_argument("--aged", action="store_true",
                    help="date the killed game's temporary files two minutes back before the next "
                         "save, for a build that removes only those older than a minute")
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
            ok = run_path(Path(name, work, sim, keys), work, args.aged) and ok
    finally:
        full = os.path.join(work, "full")
        if os.path.ismount(full):
            subprocess.run(["umount", full])
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
