#!/usr/bin/env python3
"""A mail box of many small files, posted, sent and cleared.

    bench/big_box.py BUILD-DIR [FILES] [WORK-DIR]

Posts FILES (default 100,000) files of 56 bytes to mail box 16 with
vendle-mail-post, then runs the door on a pty as a remote call: a real
`rz -b -y` receives the transfer on the pty's master, the caller answers the
question with "y" and the door clears the box. vendle-mail-post and the door
each run under /usr/bin/time -v; the figures printed are its wall time, CPU
time and peak resident set (the largest of the program and what it ran: the
door's is that of `dsz` or `sz` when theirs is larger), the door's own peak
(its VmHWM, looked at every second while it runs), the transfer's wall time
(from the first Zmodem header to the end of rz) and what is left.
WORK-DIR (default a directory under $TMPDIR) is emptied first and kept.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

build = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
work = sys.argv[3] if len(sys.argv) > 3 else os.path.join(tempfile.gettempdir(), "vendle-big-box")
shutil.rmtree(work, ignore_errors=True)
bbs, src, recv = (os.path.join(work, d) for d in ("bbs", "src", "recv"))
for d in (bbs, src, recv):
    os.makedirs(d)

door_sys = ["0"] * 52
door_sys[0], door_sys[1], door_sys[9], door_sys[10] = "COM1:", "38400", "MARY TESTER", "Springfield"
door_sys[18], door_sys[19], door_sys[25], door_sys[43] = "60", "GR", "16", "15:00"
with open(os.path.join(bbs, "DOOR.SYS"), "w", newline="") as f:
    f.write("".join(line + "\r\n" for line in door_sys))
with open(os.path.join(bbs, "MAIL.CFG"), "w", newline="") as f:
    f.write("DOOR.SYS\r\nBENCH BBS\r\n\r\n\r\nN\r\n")
names = ["f%06d" % i for i in range(count)]
for name in names:
    with open(os.path.join(src, name), "wb") as f:
        f.write(name.encode() * 8)


def timed(label, argv):
    return ["/usr/bin/time", "-v", "-o", os.path.join(work, label + ".time")] + argv


def report(label):
    with open(os.path.join(work, label + ".time")) as f:
        text = f.read()
    field = lambda name: re.search(re.escape(name) + r".*?: (\S+)\n", text).group(1)
    print(f"{label}: wall {field('Elapsed (wall clock) time')}, user {field('User time')} s, "
          f"system {field('System time')} s, peak RSS {field('Maximum resident set size')} KiB",
          flush=True)


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


subprocess.run(timed("post", [os.path.join(build, "vendle-mail-post"), "--door-dir", bbs, "16"] +
                     names), cwd=src, check=True, stdout=subprocess.DEVNULL)
report("post")

master, slave = pty.openpty()
tty.setraw(slave)  # kept open: a master whose slave nobody holds reads EIO
env = dict(os.environ, PATH=build + ":" + os.environ["PATH"])
door = subprocess.Popen(
    timed("door", [os.path.join(build, "vendle-mail"), "--line", os.ttyname(slave), "--console",
                   "none", os.path.join(bbs, "MAIL.CFG")]),
    cwd=bbs, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
    stderr=open(os.path.join(work, "door.err"), "wb"))
# What the caller types, each once the door has sent the text before it:
# the key after the caller card, Enter at the pause prompt, the answer.
steps = [(b"m 16\r\n", b" "), (b"to Continue", b"\r"), (b"Y/N?> ", b"y")]
seen = b""
rz = None
door_peak = 0  # the door's own VmHWM, looked at while it runs
door_pid = None
started = ended = None
while True:
    fds = [master] + ([rz.stdout.fileno()] if rz else [])
    ready, _, _ = select.select(fds, [], [], 1.0)
    try:
        if door_pid is None:
            with open(f"/proc/{door.pid}/task/{door.pid}/children") as f:
                door_pid = int(f.read().split()[0])
        with open(f"/proc/{door_pid}/status") as f:
            door_peak = int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))
    except (OSError, IndexError, ValueError, AttributeError):
        pass
    if door.poll() is not None and not ready:
        break
    if master in ready:
        data = os.read(master, 65536)
        if rz:
            write_all(rz.stdin.fileno(), data)
            continue
        seen += data
        if b"\x1b[6n" in seen:
            seen = seen.replace(b"\x1b[6n", b"")
            write_all(master, b"\x1b[1;1R")
        at = seen.find(b"**\x18B00")
        if at >= 0:
            started = time.monotonic()
            rz = subprocess.Popen(["rz", "-b", "-y"], cwd=recv, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            write_all(rz.stdin.fileno(), seen[max(at - 4, 0):])
            seen = b""
            continue
        while steps and steps[0][0] in seen:
            seen = seen[seen.find(steps[0][0]) + len(steps[0][0]):]
            write_all(master, steps.pop(0)[1])
    if rz and rz.stdout.fileno() in ready:
        data = os.read(rz.stdout.fileno(), 65536)
        if data:
            write_all(master, data)
        else:
            rz.wait()
            rz = None
            ended = time.monotonic()
door.wait()
print(f"transfer: {ended - started:.1f} s" if ended else "transfer: none")
report("door")
print(f"the door's own peak (VmHWM): {door_peak} KiB")
print(f"received {len(os.listdir(recv))} of {count} files; left in the door's directory: "
      f"{' '.join(sorted(os.listdir(bbs)))}")
