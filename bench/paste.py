# SPDX-License-Identifier: MIT
"""Pasting into a terminal (bench.py paste): lolex with its standard input on
a pseudo-terminal, a long block comment written to it in 4,000-byte pieces
as a terminal receives a paste, closed and never closed, at two sizes.
"""
import os
import select
import signal
import subprocess
import sys
import termios
import threading
import time

from inputs import MIB
from runners import TimedOut, timed_runs

def paste_once(binary, data, limit):
    """Runs lolex with its standard input on a pseudo-terminal in canonical
    mode without echo, writes `data` to the terminal in writes of 4,000 bytes
    and then one Ctrl-D, and returns the time until lolex has exited."""
    master, slave = os.openpty()
    modes = termios.tcgetattr(slave)
    modes[3] = (modes[3] | termios.ICANON) & ~(termios.ECHO | termios.ECHOE | termios.ECHOK
                                                | termios.ECHONL)
    termios.tcsetattr(slave, termios.TCSANOW, modes)
    start = time.perf_counter()
    child = subprocess.Popen([binary], stdin=slave, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    ended = []
    waiter = threading.Thread(target=lambda: ended.append((child.wait(), time.perf_counter())))
    waiter.start()
    # The writes do not block: the loop also drains anything the terminal
    # sends back, and gives up at the time limit.
    os.set_blocking(master, False)
    writes = [data[i:i + 4000] for i in range(0, len(data), 4000)] + [b"\x04"]
    poller = select.poll()
    poller.register(master, select.POLLIN | select.POLLOUT)
    done = 0
    try:
        while waiter.is_alive():
            if time.perf_counter() - start > limit:
                os.killpg(child.pid, signal.SIGKILL)
                waiter.join()
                raise TimedOut()
            for _, events in poller.poll(20):
                if events & select.POLLIN:
                    try:
                        os.read(master, 1 << 16)
                    except OSError:
                        pass
                if events & select.POLLOUT and writes:
                    try:
                        done += os.write(master, writes[0][done:])
                    except (BlockingIOError, OSError):
                        pass
                    if done == len(writes[0]):
                        writes.pop(0)
                        done = 0
                        if not writes:
                            poller.modify(master, select.POLLIN)
        waiter.join()
    finally:
        os.close(master)
    status, end = ended[0]
    if status != 0:
        sys.exit("bench: %s ended with status %d on a terminal" % (binary, status))
    return end - start


# A line of 79 characters and a line feed.
PASTE_LINE = (b"lines of a long comment pasted into lolex at a terminal, " * 2)[:79] + b"\n"


def paste_inputs(size):
    """A block comment of 80-byte lines, and the same with no TLDR after it."""
    lines = PASTE_LINE * (size // 80 - 2)
    return [("block comment of 80-byte lines", b"OBTW " + PASTE_LINE[5:] + lines + b"TLDR\n"),
            ("OBTW never closed, 80-byte lines", b"OBTW " + PASTE_LINE[5:] + lines + PASTE_LINE)]


def paste(args):
    sizes = [args.paste_size, 2 * args.paste_size]
    print("paste: %s with its standard input on a pseudo-terminal (canonical mode, no echo)"
          % args.binary)
    print("the input in writes of 4,000 bytes, then one Ctrl-D; median of up to %d runs;"
          " a run is stopped after %g s" % (args.runs, args.paste_limit))
    print("%-34s %12s %12s %8s" % ("input", "%g MiB s" % sizes[0], "%g MiB s" % sizes[1], "ratio"))
    inputs = [paste_inputs(int(s * MIB)) for s in sizes]
    for i, (label, _) in enumerate(inputs[0]):
        took = []
        for at_size in inputs:
            try:
                took.append(timed_runs(lambda: paste_once(args.binary, at_size[i][1], args.paste_limit),
                                       args.runs))
            except TimedOut:
                took.append(None)
                break
        cells = ["%12.3f" % t if t is not None else "%12s" % "timed out" for t in took]
        cells += ["%12s" % "-"] * (2 - len(cells))
        ratio = "%8.2f" % (took[1] / took[0]) if len(took) == 2 and None not in took else "%8s" % "-"
        print("%-34s %s %s" % (label, " ".join(cells), ratio), flush=True)
