#!/usr/bin/env python3
"""A Linux-side swapper of a folder the door holds, for folder-swap-measure.sh.

Wine lets a Linux process rename a folder that a Windows process holds open
without delete sharing, so this is the swap the sharing rules cannot stop:
below {BIN}/door-swap it keeps moving top/data/content/sub aside and putting a
link to decoy/ in its place, then putting it back. It starts once the test
asks (the file "go" in the tree) and swaps until the test asks it to stop (the
file "stop"), the tree is gone, or a bound of swaps is reached; the test waits
for the file "swapping" before it writes, and for "swaps" (their count) after.

folder-swapper.py start|stop <build folder>
"""
import os
import shutil
import signal
import sys
import time

MAX_SWAPS = 2_000_000
STOP_WAIT_S = 60
IDLE_S = 0.01
# The test program's own timeout: a swapper nobody asked to go ends with it.
IDLE_LIMIT_S = 1800


def paths(build):
    tree = os.path.join(build, "bin", "door-swap")
    return tree, os.path.join(build, "door-swap.pid")


def started_at(pid):
    """The process's start time in clock ticks since boot, or None once it has ended."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The name in parentheses may hold spaces; the fields after it are fixed.
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # An ended swapper nobody has reaped yet is gone all the same.
    return fields[19] if len(fields) > 19 and fields[0] != "Z" else None


def swap(tree):
    content = os.path.join(tree, "top", "data", "content")
    held = os.path.join(content, "sub")
    away = os.path.join(content, "sub.away")
    deadline = time.monotonic() + IDLE_LIMIT_S
    while not os.path.exists(os.path.join(tree, "go")):
        if os.path.exists(os.path.join(tree, "stop")) or time.monotonic() > deadline:
            return
        time.sleep(IDLE_S)
    swaps = 0
    for swaps in range(MAX_SWAPS):
        if os.path.exists(os.path.join(tree, "stop")) or not os.path.isdir(content):
            break
        os.rename(held, away)
        os.symlink(os.path.join("..", "..", "..", "decoy"), held)
        os.unlink(held)
        os.rename(away, held)
        if swaps == 0:
            open(os.path.join(tree, "swapping"), "w").close()
    with open(os.path.join(tree, "swaps"), "w") as out:
        out.write(f"{swaps + 1}\n")


def start(build):
    tree, pid_file = paths(build)
    stop(build)
    os.makedirs(os.path.join(tree, "top", "data", "content", "sub"))
    os.makedirs(os.path.join(tree, "decoy"))
    with open(os.path.join(tree, "decoy", "decoy.txt"), "w") as out:
        out.write("decoy\n")
    child = os.fork()
    if child:
        # With its start time: a pid file left behind by an interrupted run names,
        # by then, whatever process got that id since, which stop must not kill.
        with open(pid_file, "w") as out:
            out.write(f"{child} {started_at(child)}\n")
        return
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    try:
        swap(tree)
    finally:
        os._exit(0)


def stop(build):
    tree, pid_file = paths(build)
    if os.path.exists(pid_file):
        fields = open(pid_file).read().split()
        pid = int(fields[0]) if fields and fields[0].isdigit() else 0
        started = fields[1] if len(fields) > 1 else None
        ours = lambda: pid > 0 and started is not None and started_at(pid) == started
        if ours() and os.path.isdir(tree):
            open(os.path.join(tree, "stop"), "w").close()
        deadline = time.monotonic() + STOP_WAIT_S
        while ours() and time.monotonic() < deadline:
            time.sleep(0.05)
        if ours():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.remove(pid_file)
    swaps = os.path.join(tree, "swaps")
    if os.path.exists(swaps):
        print(f"folder-swapper: {open(swaps).read().strip()} swaps")
    if os.path.islink(tree):
        os.unlink(tree)
    shutil.rmtree(tree, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
