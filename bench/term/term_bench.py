#!/usr/bin/env python3
# term bench: the terminal game's cost beside Debian's terminal tetris games.
#
# Runs build/kvirbel (sound off and on) and bastet, vitetris, tint and petris
# the same way, one after another in one run, each in a private tmux server
# at 80x25, and prints per program: CPU of all its threads (from
# /proc/PID/task/*/schedstat) over a window with no input and a window with
# an arrow key every 150 ms, bytes written to the terminal in the same
# windows (tmux pipe-pane), peak RSS (VmHWM), the time from start to the first
# byte and to the end of the first burst of output (the first complete
# screen), and key-to-output latency (median, max).
#
#   bench/term/term_bench.py [--seconds 30] [--kvirbel build/kvirbel] [--only NAME ...]
#                            [--floor build/bench/term/term_wake_floor]
#
# --floor adds a row for a program that does nothing but wake on every tick
# of the PC's clock (18.2 a second) and read its input: the least CPU that
# any program woken on every tick uses on this machine; and a row for the
# same program woken only on the ticks where an untouched Stackle game
# changes the screen, writing a frame of that game's mean size each time:
# the least any program showing that screen can use.
#
# Installs the peers with apt-get when missing (as root, or sudo -n). Runs
# every program in a scratch directory, so no hall-of-fame file lands in the
# tree. Latency is the time from send-keys to the next output chunk: output
# that the program sends anyway (Kvirbel's ticker) can only make it shorter.
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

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


def programs(kvirbel, floor, seconds):
    # name, command, keys to reach a running game (tmux key names, pause after)
    rows = [("wake-floor", "%s %d" % (floor, seconds * 2 + 10), []),
            ("frame-floor", "%s %d --rhythm" % (floor, seconds * 2 + 10), [])] if floor else []
    return rows + [
        ("kvirbel-sound-off", kvirbel, [("s", 0.3), ("2", 0.8), ("Space", 0.3)]),
        ("kvirbel-sound-on", kvirbel, [("2", 0.8), ("Space", 0.3)]),
        ("bastet", "/usr/games/bastet", [("Enter", 0.3)]),
        # vitetris waits on "PRESS KEY" in the well: the third Enter starts the game
        ("vitetris", "/usr/games/vitetris", [("Enter", 0.3), ("Enter", 0.3), ("Enter", 0.3)]),
        ("tint", "/usr/games/tint", [("1", 0.1), ("Enter", 0.3)]),
        ("petris", "/usr/games/petris", [("Enter", 0.3), ("Space", 0.3)]),
    ]


def install_peers():
    missing = [p for p in PEERS if not os.path.exists("/usr/games/" + p)]
    if not missing:
        return
    apt = ["apt-get"] if os.geteuid() == 0 else ["sudo", "-n", "apt-get"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.call(apt + ["install", "-y", "-qq"] + missing, env=env) != 0:
        subprocess.call(apt + ["update", "-qq"], env=env)
        subprocess.check_call(apt + ["install", "-y", "-qq"] + missing, env=env)


class Tmux:
    def __init__(self, sock):
        self.sock = sock

    def __call__(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True).stdout.strip()


def cpu_ns(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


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


def run_one(name, command, start_keys, seconds, scratch):
    tmux = Tmux("kvbench%d" % os.getpid())
    log = os.path.join(scratch, name + ".chunks")
    stamp = os.path.join(scratch, "stamp.py")
    with open(stamp, "w") as f:
        f.write(STAMP)
    tmux("new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "sleep 1000")
    for opt in (["status", "off"], ["remain-on-exit", "on"], ["window-size", "manual"]):
        tmux("set", "-g", *opt)
    tmux("pipe-pane", "-t", "b", "python3 -u %s %s" % (stamp, log))
    time.sleep(0.5)
    t0 = time.monotonic()
    tmux("respawn-pane", "-k", "-t", "b",
         "cd %s && exec env TERM=tmux-256color LC_ALL=C.UTF-8 %s" % (scratch, command))
    time.sleep(1.5)
    pid = int(tmux("display", "-p", "-t", "b", "#{pane_pid}"))
    ctl = subprocess.Popen(["tmux", "-L", tmux.sock, "-f", "/dev/null", "-C", "attach", "-t", "b"],
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)

    def send(key):
        ctl.stdin.write("send-keys -t b %s\n" % key)
        ctl.stdin.flush()

    for key, pause in start_keys:
        send(key)
        time.sleep(pause)
    time.sleep(1.0)
    c0, a0 = cpu_ns(pid), time.monotonic()
    time.sleep(seconds)
    c1, a1 = cpu_ns(pid), time.monotonic()
    sends = []
    while time.monotonic() < a1 + seconds:
        sends.append(time.monotonic())
        send("Left" if len(sends) % 2 else "Right")
        time.sleep(0.15)
    c2, a2 = cpu_ns(pid), time.monotonic()
    alive = tmux("display", "-p", "-t", "b", "#{pane_dead}") == "0"
    rss = peak_rss_kb(pid) if alive else 0
    ctl.stdin.close()
    ctl.wait()
    tmux("kill-server")
    time.sleep(0.2)
    chunks = read_chunks(log)
    lat = latencies(chunks, sends)
    fb, fs = first_screen(chunks, t0)
    return {
        "name": name, "alive": alive,
        "cpu_idle": 100.0 * (c1 - c0) / ((a1 - a0) * 1e9),
        "cpu_keys": 100.0 * (c2 - c1) / ((a2 - a1) * 1e9),
        "bps_idle": bytes_between(chunks, a0, a1) / (a1 - a0),
        "bps_keys": bytes_between(chunks, a1, a2) / (a2 - a1),
        "rss_mb": rss / 1024.0, "first_byte_ms": (fb or 0) * 1e3, "first_screen_ms": (fs or 0) * 1e3,
        "lat_med_ms": statistics.median(lat) * 1e3 if lat else float("nan"),
        "lat_max_ms": max(lat) * 1e3 if lat else float("nan"), "lat_n": len(lat), "keys": len(sends),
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
    install_peers()
    kvirbel = os.path.abspath(args.kvirbel)
    rows = []
    floor = os.path.abspath(args.floor) if args.floor else None
    for name, command, keys in programs(kvirbel, floor, args.seconds):
        if args.only and name not in args.only:
            continue
        if name.startswith("kvirbel") and not os.access(kvirbel, os.X_OK):
            print("skipping %s: %s is not built" % (name, kvirbel))
            continue
        with tempfile.TemporaryDirectory(prefix="kvbench.") as scratch:
            rows.append(run_one(name, command, keys, args.seconds, scratch))
    head = "%-18s %8s %8s %8s %8s %7s %8s %8s %8s %8s %5s"
    print(head % ("program", "cpu%idle", "cpu%keys", "B/s idle", "B/s keys", "rss MB",
                  "1st byte", "1st scr", "lat med", "lat max", "alive"))
    for r in rows:
        print("%-18s %8.3f %8.3f %8.0f %8.0f %7.1f %6.1fms %6.1fms %6.1fms %6.1fms %5s" % (
            r["name"], r["cpu_idle"], r["cpu_keys"], r["bps_idle"], r["bps_keys"], r["rss_mb"],
            r["first_byte_ms"], r["first_screen_ms"], r["lat_med_ms"], r["lat_max_ms"],
            "yes" if r["alive"] else "no"))


if __name__ == "__main__":
    main()
