#!/usr/bin/env python3
"""The interactive program's figures beside their targets: the bytes it writes
to the terminal per arrow key in a menu of 40 soundings, the CPU it uses while
it waits for a key, and its peak resident memory.

    interactive.py VESCONTOUR [KEYS [IDLE_SECONDS]]

The program runs on a pseudo-terminal of 80x25 opened here, once for each
terminal type in VC_BENCH_TERMS (xterm-256color tmux-256color), with drive C
on a temporary directory holding one sub-directory of 40 soundings. Every
byte it writes is counted as it arrives: the figures are exact, not what a
terminal emulator redraws. After the drive letter and Enter on the directory,
KEYS (41: from the first entry to DONE) cursor keys are sent one at a time,
each once the screen has been quiet after the last; the median of their bytes
is the figure. Then IDLE_SECONDS (5) of waiting for a key, over which the
process's user and system clock ticks (/proc/PID/stat) and voluntary context
switches must not grow; then VmHWM, and DONE ends the run.
"""

import curses
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

SOUNDINGS = 40
QUIET = 0.15  # seconds without output that count as the screen being drawn
TIMEOUT = 20.0


def sounding(line, station):
    """A sounding as a field crew writes it, CR LF line ends."""
    layers = [(1.2, 180), (6.0, 18), (20.0, 260), (55.0, 35), (165.0, 2800)]
    rows = [f"LINE {line} STATION {station} (X = {station * 50} M)", "M", str(len(layers))]
    rows += [f"{d * (1 + station / 100):.1f},{r + station}" for d, r in layers]
    return "".join(r + "\r\n" for r in rows).encode()


class Program:
    """The program on a pseudo-terminal, with every byte it writes kept."""

    def __init__(self, argv, env):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.fd = master
        self.out = bytearray()

    def read(self, seconds):
        """Takes what the program writes for up to seconds; False once it has ended."""
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the last holder of the terminal closed it
            return False
        self.out += data
        return bool(data)

    def settle(self, until=None):
        """Reads until the text until has arrived (if given) and the output has
        then been quiet for QUIET seconds."""
        deadline = time.monotonic() + TIMEOUT
        last = time.monotonic()
        while time.monotonic() < deadline:
            size = len(self.out)
            if not self.read(QUIET / 3):
                break
            now = time.monotonic()
            if len(self.out) != size:
                last = now
            elif now - last >= QUIET and (until is None or until in self.out):
                return
        sys.exit(f"interactive.py: the program did not show {until!r}; it wrote:\n"
                 + self.out[-2000:].decode("utf-8", "replace"))

    def send(self, keys):
        os.write(self.fd, keys)

    def proc_file(self, name):
        with open(f"/proc/{self.proc.pid}/{name}") as f:
            return f.read()

    def cpu_ticks(self):
        """User and system time so far, in clock ticks."""
        fields = self.proc_file("stat").rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime

    def status_field(self, key):
        for line in self.proc_file("status").splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1])
        return -1


def measure(program, term, keys, idle):
    """One run of the program on a terminal of type term: the bytes of each
    arrow key, then the ticks, wake-ups and bytes while idle, and VmHWM."""
    with open(os.devnull, "w") as null:
        curses.setupterm(term, null.fileno())
    down, up, end = (curses.tigetstr(c) for c in ("kcud1", "kcuu1", "kend"))
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "drive", "LINE1")
        os.makedirs(data)
        for s in range(1, SOUNDINGS + 1):
            with open(os.path.join(data, f"L1S{s:02d}.LYR"), "wb") as f:
                f.write(sounding(1, s))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term,
               "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        p = Program([program, "--drive", "C=" + os.path.join(tmp, "drive"),
                     "--printer", os.path.join(tmp, "lpt1.txt")], env)
        try:
            p.settle(b"type letter of DISK DRIVE")
            p.send(b"c")
            p.settle(b"SELECT THE DATA SUB-DIRECTORY")
            p.send(b"\r")
            p.settle(b"SELECT A SOUNDING")

            # Down from the first entry to DONE, back up to the first, and so on.
            moves = SOUNDINGS + 1
            per_key = []
            for k in range(keys):
                before = len(p.out)
                p.send(down if (k // moves) % 2 == 0 else up)
                p.settle()
                per_key.append(len(p.out) - before)
                if per_key[-1] == 0:
                    sys.exit(f"interactive.py: arrow key {k + 1} changed nothing on {term}")

            ticks, wakes = p.cpu_ticks(), p.status_field("voluntary_ctxt_switches")
            before = len(p.out)
            deadline = time.monotonic() + idle
            while time.monotonic() < deadline:
                p.read(deadline - time.monotonic())
            idle_ticks = p.cpu_ticks() - ticks
            idle_wakes = p.status_field("voluntary_ctxt_switches") - wakes
            idle_bytes = len(p.out) - before
            hwm = p.status_field("VmHWM")

            p.send(end)
            p.settle()
            p.send(b"\r")  # DONE
            deadline = time.monotonic() + TIMEOUT
            while p.proc.poll() is None and time.monotonic() < deadline and p.read(0.1):
                pass
            status = p.proc.wait(TIMEOUT)
        finally:
            if p.proc.poll() is None:
                p.proc.kill()
                p.proc.wait()
            os.close(p.fd)
    if status != 0:
        sys.exit(f"interactive.py: the program ended with status {status} on {term}")
    return per_key, idle_ticks, idle_wakes, idle_bytes, hwm


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else SOUNDINGS + 1
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    terms = os.environ.get("VC_BENCH_TERMS", "xterm-256color tmux-256color").split()

    print(f"Interactive program on an 80x25 terminal, {SOUNDINGS} soundings in the menu:")
    for term in terms:
        per_key, ticks, wakes, idle_bytes, hwm = measure(program, term, keys, idle)
        ordered = sorted(per_key)
        median = (ordered[(len(ordered) - 1) // 2] + ordered[len(ordered) // 2]) / 2
        mean = sum(per_key) / len(per_key)
        print(f"{'bytes per arrow key, ' + term:<40} {median:6.0f}       "
              f"{verdict(median <= 72)} (target 72; "
              f"median of {keys} keys, mean {mean:.1f}, {ordered[0]} to {ordered[-1]})")
        print(f"{'  CPU while idle for %g s' % idle:<40} {ticks:6d} ticks "
              f"{verdict(ticks == 0)} (target 0; "
              f"{wakes} wake-ups, {idle_bytes} bytes written)")
        print(f"{'  peak resident memory':<40} {hwm:6d} KB    "
              f"{verdict(hwm < 10240)} (target < 10240 KB)")


def verdict(met):
    """Whether a figure meets its target, as printed beside it."""
    return "meets " if met else "MISSES"


if __name__ == "__main__":
    main()
