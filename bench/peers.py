#!/usr/bin/python3
"""The measuring half of bench/peers.sh.

  peers.py send LINK                 raw frames out of LINK every few milliseconds, until killed
  peers.py measure [options] -- CMD  runs CMD in a namespace, prints one line of figures
  peers.py table RESULTS             the table of medians and ratios

CPU time is counted by `perf stat -e task-clock` over the whole process tree (every thread
and every child), switched on and off through its control descriptor at the very moments the
refresh count starts and stops, so start-up and shut-down fall outside the window. A refresh
of Vesparo is one replacement of Status.lx (inotify: a name moved or linked in); a refresh
of a terminal program is one burst of output on its pseudo-terminal (a quiet gap before it).
"""

import argparse
import ctypes
import fcntl
import os
import select
import signal
import socket
import statistics
import struct
import subprocess
import sys
import termios
import time

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
STATUS_FILE = b"Status.lx"
# Output that follows other output within this gap belongs to the same frame. The programs
# measured here refresh every 100 ms, and a frame is written in one go after its data is read.
FRAME_GAP = 0.025


def send(link):
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    s.bind((link, 0))
    # Broadcast, a local source address and the local experimental type no one here answers.
    frame = b"\xff" * 6 + b"\x02\x00\x00\x00\x00\x01" + b"\x88\xb5" + bytes(986)
    while True:
        s.send(frame)
        time.sleep(0.004)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def io_counters(pid):
    figures = {}
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                key, value = line.split(":")
                figures[key] = int(value)
    except OSError:
        pass
    return figures


def peak_resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class StatusReplacements:
    """Counts Status.lx appearing in a folder under its own name."""

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
            sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
        self.times = []

    def consume(self, now):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        offset = 0
        while offset + 16 <= len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16: offset + 16 + length].rstrip(b"\0")
            offset += 16 + length
            if name == STATUS_FILE and mask & (IN_CREATE | IN_MOVED_TO):
                self.times.append(now)


class TerminalFrames:
    """A pseudo-terminal of a fixed size; counts bursts of output on it."""

    def __init__(self, columns, rows, keep=None):
        self.fd, self.slave = os.openpty()
        self.keep = open(keep, "wb") if keep else None
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.set_blocking(self.fd, False)
        self.times = []
        self.last = None

    def consume(self, now):
        try:
            data = os.read(self.fd, 1 << 20)
        except (BlockingIOError, OSError):
            return
        if data:
            if self.keep:
                self.keep.write(data)
            if self.last is None or now - self.last > FRAME_GAP:
                self.times.append(now)
            self.last = now


def take_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def measure(args):
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    env = dict(os.environ)
    for item in args.env:
        key, _, value = item.partition("=")
        env[key] = value
    if args.status:
        counter = StatusReplacements(args.status)
        stdio = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        preexec = None
    else:
        counter = TerminalFrames(args.columns, args.rows, args.keep)
        # perf's own words ("Events enabled") stay off the terminal: only the program writes there.
        stdio = dict(stdin=counter.slave, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        command = ["sh", "-c", 'exec "$@" >&0 2>&0', "sh"] + command
        env.setdefault("TERM", "xterm-256color")
        preexec = take_terminal
    control_read, control_write = os.pipe()
    ack_read, ack_write = os.pipe()
    stat_file = os.path.join(os.path.abspath(args.scratch), "perf-stat")
    perf = subprocess.Popen(
        ["perf", "stat", "-x,", "-e", "task-clock", "-D", "-1", "-o", stat_file,
         f"--control=fd:{control_read},{ack_write}", "--",
         "ip", "netns", "exec", args.namespace] + command,
        cwd=args.cwd, env=env, pass_fds=(control_read, ack_write), preexec_fn=preexec, **stdio)
    os.close(control_read)
    os.close(ack_write)
    if not args.status:
        os.close(counter.slave)

    def control(word):
        try:
            os.write(control_write, word + b"\n")
        except BrokenPipeError:   # perf has ended: the program ended early
            return
        if select.select([ack_read], [], [], 5)[0]:
            os.read(ack_read, 64)

    def pump(until):
        while True:
            left = until - time.monotonic()
            if left <= 0 or perf.poll() is not None:
                return
            ready, _, _ = select.select([counter.fd], [], [], left)
            if ready:
                counter.consume(time.monotonic())

    start = time.monotonic()
    pump(start + args.warm)
    if perf.poll() is not None:
        print("failed")
        return 1
    program = (children(perf.pid) or [0])[0]
    io_before = io_counters(program)
    control(b"enable")
    opened = time.monotonic()
    pump(opened + args.seconds)
    control(b"disable")
    closed = time.monotonic()
    io_after = io_counters(program)
    peak = peak_resident_kib(program)
    alive = perf.poll() is None
    for pid in children(perf.pid):
        os.kill(pid, signal.SIGTERM)
    try:
        perf.wait(10)
    except subprocess.TimeoutExpired:
        for pid in children(perf.pid):
            os.kill(pid, signal.SIGKILL)
        perf.wait()
    cpu_ms = None
    with open(stat_file) as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock") and fields[0] not in ("", "<not counted>"):
                cpu_ms = float(fields[0])
    refreshes = sum(1 for t in counter.times if opened <= t < closed)
    seconds = closed - opened
    written = io_after.get("write_bytes", 0) - io_before.get("write_bytes", 0)
    cancelled = io_after.get("cancelled_write_bytes", 0) - io_before.get("cancelled_write_bytes", 0)
    if not alive or cpu_ms is None:
        print("failed")
        return 1
    print(f"{cpu_ms:.3f} {refreshes} {seconds:.3f} {written} {cancelled} {peak}")
    return 0


def table(path, columns_text):
    runs = {}
    sizes = []
    # Per round and size, each program's time per refresh: the paired ratios come from these.
    rounds = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 4 or fields[3] == "failed":
                continue
            label, size, name = fields[0], int(fields[1]), fields[2]
            cpu_ms, refreshes, seconds, written, cancelled, peak = fields[3:9]
            run = dict(per_refresh=float(cpu_ms) / max(int(refreshes), 1), rate=int(refreshes) / float(seconds),
                       written=int(written) * 60 / float(seconds), cancelled=int(cancelled) * 60 / float(seconds),
                       peak=int(peak))
            rounds.setdefault((label, size), {})[name] = run["per_refresh"]
            if label.startswith("paired-"):
                continue
            if size not in sizes:
                sizes.append(size)
            runs.setdefault((size, name), []).append(run)
    columns = [c.split("=", 1) for c in columns_text]
    names = [c[0] for c in columns]

    def median(size, name, key):
        values = [r[key] for r in runs.get((size, name), [])]
        return statistics.median(values) if values else None

    def cell(value, unit=" ms"):
        if value is None:
            return "-"
        return f"{value:.2f}{unit}" if value < 10 else f"{value:.1f}{unit}"

    def row(cells):
        print("| " + " | ".join(cells) + " |")

    print("CPU time per refresh of the whole process tree (median of the runs; refreshes per second below it):")
    print()
    row(["links"] + [c[1] for c in columns])
    row(["---"] * (len(columns) + 1))
    for size in sorted(sizes):
        row([f"{size:,}"] + [cell(median(size, n, "per_refresh")) for n in names])
    for size in sorted(sizes):
        row([f"{size:,}, refreshes/s"] + [cell(median(size, n, "rate"), "") for n in names])
    ours = [n for n in names if n.startswith("vesparo")]
    # The bare window refreshes nothing: only its memory is set beside Vesparo's.
    peers = [n for n in names if not n.startswith("vesparo") and n != "bare"]
    print()
    print("Vesparo's time per refresh as a share of each peer's (below 1.00 is lighter):")
    print()
    row(["links", "Vesparo"] + [dict(columns)[p] for p in peers])
    row(["---"] * (len(peers) + 2))
    for size in sorted(sizes):
        for name in ours:
            mine = median(size, name, "per_refresh")
            cells = []
            for peer in peers:
                theirs = median(size, peer, "per_refresh")
                cells.append("-" if mine is None or not theirs else f"{mine / theirs:.2f}")
            row([f"{size:,}", dict(columns)[name]] + cells)
    print()
    print("Vesparo's time per refresh as a share of the job floor's, each run set against the floor")
    print("run beside it in its paired round (or, at a size without paired rounds, the floor run of its")
    print("own round):")
    print()
    row(["links", "Vesparo", "rounds", "median", "lowest", "highest", "rounds at most 1.10"])
    row(["---"] * 7)
    for size in sorted({s for _, s in rounds}):
        paired = any(label.startswith("paired-") for label, s in rounds if s == size)
        for name in ours:
            ratios = sorted(r[name] / r["floor"] for (label, s), r in rounds.items()
                            if s == size and label.startswith("paired-") == paired and name in r and r.get("floor"))
            if ratios:
                row([f"{size:,}", dict(columns)[name], str(len(ratios)), f"{statistics.median(ratios):.2f}",
                     f"{ratios[0]:.2f}", f"{ratios[-1]:.2f}", str(sum(1 for r in ratios if r <= 1.1))])
    print()
    # write_bytes counts pages as they are dirtied; cancelled_write_bytes those dropped again
    # (their file deleted) before they reached the disk. The difference is what was or may yet
    # be written, the pages of the file in place when the window closed among them.
    print("Vesparo's writes per minute (/proc/PID/io) and peak resident memory (medians):")
    print()
    row(["links", "run", "dirtied (write_bytes)", "dropped unwritten (cancelled_write_bytes)",
         "not dropped", "peak resident"])
    row(["---"] * 6)
    for size in sorted(sizes):
        for name in ours + [n for n in names if n == "bare"]:
            w, c, p = (median(size, name, k) for k in ("written", "cancelled", "peak"))
            if w is None:
                continue
            row([f"{size:,}", dict(columns)[name], f"{w / 1024:.0f} KiB", f"{c / 1024:.0f} KiB",
                 f"{max(w - c, 0) / 1024:.0f} KiB", f"{p / 1024:.1f} MiB"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("send")
    p.add_argument("link")
    p = sub.add_parser("measure")
    p.add_argument("--namespace", required=True)
    p.add_argument("--cwd", required=True)
    p.add_argument("--scratch", required=True)
    p.add_argument("--status", help="count replacements of Status.lx in this folder")
    p.add_argument("--env", action="append", default=[])
    p.add_argument("--warm", type=float, default=1.5)
    p.add_argument("--seconds", type=float, default=6)
    p.add_argument("--columns", type=int, default=160)
    p.add_argument("--rows", type=int, default=48)
    p.add_argument("--keep", help="keep the terminal's output in this file, to look at")
    p.add_argument("command", nargs=argparse.REMAINDER)
    p = sub.add_parser("table")
    p.add_argument("results")
    p.add_argument("columns", nargs="+", help="NAME=heading, in the order of the table")
    args = parser.parse_args()
    if args.what == "send":
        send(args.link)
    elif args.what == "measure":
        sys.exit(measure(args))
    else:
        table(args.results, args.columns)


if __name__ == "__main__":
    main()
