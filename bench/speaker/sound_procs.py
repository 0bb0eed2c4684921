#!/usr/bin/env python3
"""What the sound costs the game's processes, measured side by side.

Runs each build given in a tmux terminal of its own, ALSA's default device
chosen by the setup, and reads /proc:

  memory   S pressed on the menu at 1 s, then 10 s of Stackle: the game's
           VmRSS and VmHWM at 80x25 and 200x60 (sound off); then the menu
           tune for 4 s: the game's VmHWM and its helper's (sound on).
  cpu      the menu tune for --seconds, untouched: CPU of every thread of
           the game and of its helper (schedstat), the builds side by side.
  start    the helper's start, and the game's own as the alternative (a
           helper that is the game run again): wall time of --runs starts
           and the peak resident size of one.

Setups: null (pcm null), none (a card that does not exist), pulse (the
pulse plugin) and pipewire (PipeWire's plugin, PIPEWIRE_ALSA_PLUGIN naming
its file when it is not installed); for the last two XDG_RUNTIME_DIR must
lead to a running server.

  bench/speaker/sound_procs.py memory --setup null build/kvirbel /tmp/old/kvirbel
"""
import argparse
import os
import subprocess
import tempfile
import time

DEVICES = {
    "null": "pcm.!default { type null }\n",
    "none": "pcm.!default { type hw card 97 }\n",
    "pulse": "pcm.!default { type pulse }\n",
    "pipewire": ('pcm_type.pipewire { lib "%s" }\npcm.!default { type pipewire }\n' %
                 os.environ.get("PIPEWIRE_ALSA_PLUGIN", "libasound_module_pcm_pipewire.so")),
}


def status(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children_named(pid, name):
    out = subprocess.run(["pgrep", "-P", str(pid), "-f", name], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def helper_of(game):
    out = subprocess.run(["pgrep", "-f", f"kvirbel-speaker --link {game}$"],
                         capture_output=True, text=True)
    pids = [int(p) for p in out.stdout.split()]
    return pids[0] if pids else 0


def cpu_ns(pid):
    total = 0
    try:
        for t in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


class game:
    """One build in a tmux server of its own."""

    def __init__(self, binary, setup, w=80, h=25):
        self.dir = tempfile.mkdtemp(prefix="kv-sound-bench-")
        self.sock = os.path.join(self.dir, "tmux")
        conf = os.path.join(self.dir, "asound.conf")
        with open(conf, "w") as f:
            f.write(DEVICES[setup])
        cmd = (f"env TERM=tmux-256color ALSA_CONFIG_PATH={conf} {binary} --scores {self.dir}")
        subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", "new-session", "-d", "-x",
                        str(w), "-y", str(h), cmd], check=True)
        self.pid = 0
        for _ in range(200):
            out = subprocess.run(["pgrep", "-f", f"^{binary} --scores {self.dir}$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.pid = int(out[0])
                break
            time.sleep(0.01)

    def keys(self, *k):
        subprocess.run(["tmux", "-S", self.sock, "send-keys", *k], check=True)

    def end(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)


def memory(args):
    print(f"setup {args.setup}: VmRSS / VmHWM kB of the game (sound off: S at 1 s, 10 s of "
          "Stackle); sound on: game VmHWM, helper VmHWM after 4 s of the menu tune")
    for binary in args.builds:
        row = [binary]
        for w, h in ((80, 25), (200, 60)):
            g = game(binary, args.setup, w, h)
            time.sleep(1.0)
            g.keys("s")
            time.sleep(0.3)
            g.keys("2")
            time.sleep(0.5)
            g.keys("Space")
            time.sleep(10)
            row.append(f"{w}x{h} {status(g.pid, 'VmRSS')}/{status(g.pid, 'VmHWM')}")
            g.end()
        g = game(binary, args.setup)
        time.sleep(4)
        hp = helper_of(g.pid)
        row.append(f"on {status(g.pid, 'VmHWM')} helper {status(hp, 'VmHWM') if hp else '-'}")
        g.end()
        print("  ".join(row))


def cpu(args):
    games = [game(b, args.setup) for b in args.builds]
    time.sleep(2)
    pids = [(g.pid, helper_of(g.pid)) for g in games]
    before = [(cpu_ns(p), cpu_ns(h) if h else 0) for p, h in pids]
    time.sleep(args.seconds)
    after = [(cpu_ns(p), cpu_ns(h) if h else 0) for p, h in pids]
    for g in games:
        g.end()
    base = None
    for b, (p, h), (p0, h0), (p1, h1) in zip(args.builds, pids, before, after):
        game_ms, helper_ms = (p1 - p0) / 1e6, (h1 - h0) / 1e6
        total = game_ms + helper_ms
        base = base or total
        print(f"{b}: game {game_ms:.1f} ms + helper {helper_ms:.1f} ms = {total:.1f} ms "
              f"in {args.seconds} s ({total / base:.3f} x the first)")


def peak_kb(argv):
    """The peak resident size of one run, from GNU time (Debian's time)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.split()[-1])


def start(args):
    for argv in args.builds:
        cmd = argv.split()
        t0 = time.perf_counter()
        for _ in range(args.runs):
            subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        ms = (time.perf_counter() - t0) * 1000 / args.runs
        print(f"{argv}: {ms:.3f} ms a start over {args.runs}; peak {peak_kb(cmd)} kB")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["memory", "cpu", "start"])
    ap.add_argument("builds", nargs="+", help="programs (for start: command lines)")
    ap.add_argument("--setup", choices=sorted(DEVICES), default="null")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--runs", type=int, default=200)
    args = ap.parse_args()
    {"memory": memory, "cpu": cpu, "start": start}[args.what](args)


if __name__ == "__main__":
    main()
