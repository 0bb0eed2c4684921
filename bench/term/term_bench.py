#!/usr/bin/env python3
# term bench: the terminal game's cost beside Debian's terminal tetris games.
#
# Runs build/kvirbel (sound off; sound on without a device; sound on with
# ALSA's null device) and bastet, vitetris, tint and petris the same way,
# one after another in one run, each in a private tmux server at 80x25, and
# prints per program: CPU of the whole process over a window with no input
# and a window with an arrow key every 150 ms, bytes written to the terminal
# in the same windows (tmux pipe-pane), peak RSS (VmHWM), the time from
# start to the first byte and to the end of the first burst of output (the
# first complete screen), and key-to-output latency (median, max).
#
# Each window has a fresh game of its own: the program is started anew,
# brought into a game, left a second, then measured. At the window's end a
# capture of the screen must still show the running game (the program's
# own text, no game-over or high-score text); otherwise the window's figures
# are dropped ("-" in the table) and the run says why.
#
# CPU is that of every thread of the process and of every process descended
# from it (a helper it starts): the live threads' schedstat (nanoseconds),
# plus, when a thread ended within the window, what /proc/PID/stat counts
# beyond the live threads, and for a process that ended, what its parent
# counts for the children it reaped (clock ticks).
#
#   bench/term/term_bench.py [--seconds 30] [--kvirbel build/kvirbel] [--only NAME ...]
#                            [--floor build/bench/term/term_wake_floor]
#
# --floor adds a row for a program that does nothing but wake on every tick
# of the PC's clock (18.2 a second) and read its input: the least CPU that
# any program woken on every tick uses on this machine; and a row for the
# same program woken only on the ticks where an untouched Stackle game
# changes the screen, writing a frame of that game's mean size each time:
# the least any program showing that screen can use; and a row for that
# program with a frame at the tick boundary after each key as well (the key
# floor: the least a program that sees keys only at tick boundaries, as the
# game does, can use in the keys window). All three read their keys in raw
# mode by the game's idle rule.
#
# Installs the peers with apt-get when missing (as root, or sudo -n), and
# skips those it cannot install, saying so. Runs
# every program in a scratch directory, so no hall-of-fame file lands in the
# tree. Latency is the time from send-keys to the next output chunk: output
# that the program sends anyway (Kvirbel's ticker) can only make it shorter.
import argparse, os, re, shutil, statistics, subprocess, sys, tempfile, time

STAMP = r'''
import os, sys, time
out = open(sys.argv[1], "w", buffering=1)
while True:
    b = os.read(0, 65536)
    if not b:
        break
    out.write("%.6f %d\n" % (time.monotonic(), len(b)))
'''

PEERS = ["bastet", "vitetris", "tint", "petris"]

# Text that a running game shows; none of ENDED may show beside it.
RUNNING = {"kvirbel": "Score:", "bastet": "Next block:", "vitetris": "Lines", "tint": "Your level",
           "petris": "Points:"}
ENDED = re.compile(r"game over|congratulations|enter your name|high ?score|hall of fame", re.I)
NULL_SOUND = "pcm.!default { type null }\n"


def programs(kvirbel, floor, seconds):
    # name, command, keys to reach a running game (tmux key names, pause after);
    # in commands, SCRATCH stands for the run's scratch directory
    rows = [("wake-floor", "%s %d" % (floor, seconds + 10), []),
            ("frame-floor", "%s %d --rhythm" % (floor, seconds + 10), []),
            ("key-floor", "%s %d --keys" % (floor, seconds + 10), [])] if floor else []
    return rows + [
        ("kvirbel-sound-off", kvirbel, [("s", 0.3), ("2", 0.8), ("Space", 0.3)]),
        ("kvirbel-sound-on", kvirbel, [("2", 0.8), ("Space", 0.3)]),
        ("kvirbel-sound-device", "env ALSA_CONFIG_PATH=SCRATCH/null-sound.conf " + kvirbel,
         [("2", 0.8), ("Space", 0.3)]),
        ("bastet", "/usr/games/bastet", [("Enter", 0.3)]),
        # vitetris waits on "PRESS KEY" in the well: the third Enter starts the game
        ("vitetris", "/usr/games/vitetris", [("Enter", 0.3), ("Enter", 0.3), ("Enter", 0.3)]),
        ("tint", "/usr/games/tint", [("1", 0.1), ("Enter", 0.3)]),
        ("petris", "/usr/games/petris", [("Enter", 0.3), ("Space", 0.3)]),
    ]


def install_peers():
    """Installs the missing peers if it can; returns those still missing."""
    missing = [p for p in PEERS if not os.path.exists("/usr/games/" + p)]
    if not missing:
        return []
    apt = ["apt-get"] if os.geteuid() == 0 else ["sudo", "-n", "apt-get"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.call(apt + ["install", "-y", "-qq"] + missing, env=env) != 0:
        subprocess.call(apt + ["update", "-qq"], env=env)
        subprocess.call(apt + ["install", "-y", "-qq"] + missing, env=env)
    return [p for p in PEERS if not os.path.exists("/usr/games/" + p)]


class Tmux:
    def __init__(self, sock):
        self.sock = sock

    def __call__(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True).stdout.strip()


def stat_fields(path):
    """The fields of a /proc stat file after the command's name."""
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()


def stat_ticks(path):
    """utime + stime of a /proc stat file, in clock ticks."""
    fields = stat_fields(path)
    return int(fields[11]) + int(fields[12])


def tree_pids(pid):
    """pid and every process descended from it that is still there (one scan
    of /proc: this kernel has no /proc/PID/task/TID/children)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields("/proc/%s/stat" % entry)[1]), []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def cpu_sample(pid):
    """(live threads' schedstat ns, live threads' ticks, process ticks, tids,
    ticks of the children it has reaped), or None once the process is gone."""
    ns = ticks = 0
    tids = set()
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    ns += int(f.read().split()[0])
                ticks += stat_ticks("/proc/%d/task/%s/stat" % (pid, tid))
                tids.add(tid)
            except OSError:
                pass
        fields = stat_fields("/proc/%d/stat" % pid)
    except OSError:
        return None
    return ns, ticks, int(fields[11]) + int(fields[12]), tids, int(fields[13]) + int(fields[14])


def tree_sample(pid):
    return {p: s for p, s in ((p, cpu_sample(p)) for p in tree_pids(pid)) if s is not None}


def window_cpu_ns(pid, seconds, during=None):
    """CPU of the process and all its descendants, every thread of each,
    over a window of seconds; calls during() every 50 ms meanwhile. The
    live threads are counted by schedstat; a thread that ended in the window
    by what /proc/PID/stat counts beyond the live ones, and a process that
    ended by what its parent's stat counts for the children it reaped (clock
    ticks both). Returns the nanoseconds and how many threads and processes
    ended in the window."""
    hz = os.sysconf("SC_CLK_TCK")
    start = tree_sample(pid)
    seen = {p: set(s[3]) for p, s in start.items()}
    end, scans = time.monotonic() + seconds, 0
    while time.monotonic() < end:
        if during:
            during()
        time.sleep(0.05)
        scans += 1
        for p in tree_pids(pid) if scans % 10 == 0 else list(seen):
            try:
                seen.setdefault(p, set()).update(os.listdir("/proc/%d/task" % p))
            except OSError:
                pass
    last = tree_sample(pid)
    ns, exited = 0.0, 0
    for p, (ns1, live1, proc1, tids1, reaped1) in last.items():
        ns0, live0, proc0, _, reaped0 = start.get(p, (0, 0, 0, set(), 0))
        gone = seen.get(p, set()) - tids1
        extra = max(0, (proc1 - live1) - (proc0 - live0)) if gone else 0
        ns += ns1 - ns0 + (extra + reaped1 - reaped0) * 1e9 / hz
        exited += len(gone)
    for p, s in start.items():
        if p not in last:
            ns -= s[0]  # its whole time is in its parent's reaped ticks
            exited += 1
    return ns, exited


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def read_chunks(path):
    chunks = []
    with open(path) as f:
        for line in f:
            t, n = line.split()
            chunks.append((float(t), int(n)))
    return chunks


def bytes_between(chunks, a, b):
    return sum(n for t, n in chunks if a <= t < b)


def first_screen(chunks, t0, gap=0.03):
    """Seconds from t0 to the first byte and to the end of the first burst."""
    if not chunks:
        return None, None
    first = chunks[0][0]
    end = first
    for t, _ in chunks[1:]:
        if t - end > gap:
            break
        end = t
    return first - t0, end - t0


def latencies(chunks, sends):
    out = []
    times = [t for t, _ in chunks]
    j = 0
    for s in sends:
        while j < len(times) and times[j] < s:
            j += 1
        if j < len(times) and times[j] - s < 0.15:
            out.append(times[j] - s)
    return out


def running(name, screen):
    key = "kvirbel" if name.startswith("kvirbel") else name
    want = RUNNING.get(key)
    return want is None or (want in screen and not ENDED.search(screen))


class Session:
    """One program in a private tmux server at 80x25, its output stamped."""

    def __init__(self, name, command, start_keys, scratch, log):
        self.tmux = Tmux("kvbench%d" % os.getpid())
        stamp = os.path.join(scratch, "stamp.py")
        with open(stamp, "w") as f:
            f.write(STAMP)
        with open(os.path.join(scratch, "null-sound.conf"), "w") as f:
            f.write(NULL_SOUND)
        self.tmux("new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "sleep 1000")
        for opt in (["status", "off"], ["remain-on-exit", "on"], ["window-size", "manual"]):
            self.tmux("set", "-g", *opt)
        self.tmux("pipe-pane", "-t", "b", "python3 -u %s %s" % (stamp, log))
        time.sleep(0.5)
        self.t0 = time.monotonic()
        self.tmux("respawn-pane", "-k", "-t", "b", "cd %s && exec env TERM=tmux-256color LC_ALL=C.UTF-8 %s" %
                  (scratch, command.replace("SCRATCH", scratch)))
        time.sleep(1.5)
        self.pid = int(self.tmux("display", "-p", "-t", "b", "#{pane_pid}"))
        self.ctl = subprocess.Popen(["tmux", "-L", self.tmux.sock, "-f", "/dev/null", "-C", "attach", "-t", "b"],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        for key, pause in start_keys:
            self.send(key)
            time.sleep(pause)
        time.sleep(1.0)

    def send(self, key):
        self.ctl.stdin.write("send-keys -t b %s\n" % key)
        self.ctl.stdin.flush()

    def alive(self):
        return self.tmux("display", "-p", "-t", "b", "#{pane_dead}") == "0"

    def close(self):
        self.ctl.stdin.close()
        self.ctl.wait()
        self.tmux("kill-server")
        time.sleep(0.2)


def run_window(name, command, start_keys, seconds, keys):
    """A fresh game measured for seconds, with an arrow key every 150 ms when
    keys is true. Returns the window's figures; "ok" False when the game
    had ended by the window's end."""
    with tempfile.TemporaryDirectory(prefix="kvbench.") as scratch:
        log = os.path.join(scratch, "chunks")
        s = Session(name, command, start_keys, scratch, log)
        sends = []

        def press():
            if keys and (not sends or time.monotonic() - sends[-1] >= 0.15):
                sends.append(time.monotonic())
                s.send("Left" if len(sends) % 2 else "Right")

        a0 = time.monotonic()
        cpu, exited = window_cpu_ns(s.pid, seconds, press)
        a1 = time.monotonic()
        alive = s.alive()
        screen = s.tmux("capture-pane", "-p", "-t", "b")
        rss = peak_rss_kb(s.pid) if alive else 0
        s.close()
        chunks = read_chunks(log)
        fb, fs = first_screen(chunks, s.t0)
        return {"ok": alive and running(name, screen), "cpu": 100.0 * cpu / ((a1 - a0) * 1e9),
                "bps": bytes_between(chunks, a0, a1) / (a1 - a0), "rss_mb": rss / 1024.0,
                "first_byte_ms": (fb or 0) * 1e3, "first_screen_ms": (fs or 0) * 1e3,
                "lat": latencies(chunks, sends), "exited": exited}


def run_one(name, command, start_keys, seconds):
    idle = run_window(name, command, start_keys, seconds, False)
    keys = run_window(name, command, start_keys, seconds, True)
    for label, w in (("idle", idle), ("keys", keys)):
        if not w["ok"]:
            print("%s: the game had ended by the end of the %s window: its figures are dropped" % (name, label))
        if w["exited"]:
            print("%s: %d thread(s) or process(es) ended in the %s window, counted from /proc/PID/stat" %
                  (name, w["exited"], label))
    lat = keys["lat"]
    return {
        "name": name, "idle_ok": idle["ok"], "keys_ok": keys["ok"],
        "cpu_idle": idle["cpu"], "cpu_keys": keys["cpu"], "bps_idle": idle["bps"], "bps_keys": keys["bps"],
        "rss_mb": max(idle["rss_mb"], keys["rss_mb"]),
        "first_byte_ms": idle["first_byte_ms"], "first_screen_ms": idle["first_screen_ms"],
        "lat_med_ms": statistics.median(lat) * 1e3 if lat else float("nan"),
        "lat_max_ms": max(lat) * 1e3 if lat else float("nan"),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--kvirbel", default=os.path.join(os.path.dirname(__file__), "../../build/kvirbel"))
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--floor")
    args = ap.parse_args()
    if not shutil.which("tmux"):
        sys.exit("term_bench: tmux is needed (scripts/deps.sh --tests installs it)")
    missing = install_peers()
    kvirbel = os.path.abspath(args.kvirbel)
    rows = []
    floor = os.path.abspath(args.floor) if args.floor else None
    for name, command, keys in programs(kvirbel, floor, args.seconds):
        if args.only and name not in args.only:
            continue
        if name.startswith("kvirbel") and not os.access(kvirbel, os.X_OK):
            print("skipping %s: %s is not built" % (name, kvirbel))
            continue
        if name in missing:
            print("skipping %s: it is not installed and could not be" % name)
            continue
        rows.append(run_one(name, command, keys, args.seconds))
    head = "| %s |" % " | ".join(("program", "CPU % idle", "CPU % keys", "B/s idle", "B/s keys", "RSS MB",
                                  "first byte", "first screen", "latency median", "latency max"))
    print(head)
    print("|" + "---|" * 10)

    def fig(ok, fmt, v):
        return fmt % v if ok else "-"

    for r in rows:
        print("| %s |" % " | ".join((
            r["name"], fig(r["idle_ok"], "%.3f", r["cpu_idle"]), fig(r["keys_ok"], "%.3f", r["cpu_keys"]),
            fig(r["idle_ok"], "%.0f", r["bps_idle"]), fig(r["keys_ok"], "%.0f", r["bps_keys"]),
            "%.1f" % r["rss_mb"], "%.1f ms" % r["first_byte_ms"], "%.1f ms" % r["first_screen_ms"],
            fig(r["keys_ok"], "%.1f ms", r["lat_med_ms"]), fig(r["keys_ok"], "%.1f ms", r["lat_max_ms"]))))


if __name__ == "__main__":
    main()
