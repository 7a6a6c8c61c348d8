#!/usr/bin/env python3
"""Reads Status.lx from the Linux side, as a Linux program beside a Windows one would, until
SIGTERM; then writes what it found to REPORT and exits 1 if any read was empty or partly
written, or the file was missing once it had been there.

    status_linux_reader.py STATUS_FILE REPORT
"""
import os
import re
import signal
import sys
import time

WHOLE = re.compile(rb"(In \(Byte\): [^\r\n]+\r\nOut \(Byte\): [^\r\n]+\r\n)+\Z")

path, report = sys.argv[1], sys.argv[2]
stop = False


def on_term(signum, frame):
    global stop
    stop = True


signal.signal(signal.SIGTERM, on_term)
reads = broken = missing = replaced = 0
seen = False
inode = None
sizes = set()
while not stop:
    try:
        with open(path, "rb") as f:
            now = os.fstat(f.fileno()).st_ino
            content = f.read()
    except FileNotFoundError:
        if seen:
            missing += 1
        time.sleep(0.001)
        continue
    seen = True
    reads += 1
    if inode is not None and now != inode:
        replaced += 1
    inode = now
    if not WHOLE.match(content):
        broken += 1
    sizes.add(content.count(b"\r\n"))
    # Now and then a pause, so that the reader does not take a whole core from the program.
    time.sleep(0.0005)

fault = reads == 0 or broken > 0 or missing > 0
with open(report, "w") as out:
    out.write("Linux-side reader: %d reads, %d empty or partly written, %d times missing, "
              "%d replacements seen, line counts %s%s\n"
              % (reads, broken, missing, replaced, sorted(sizes), " FAILED" if fault else ""))
sys.exit(1 if fault else 0)
