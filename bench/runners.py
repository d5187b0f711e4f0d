# SPDX-License-Identifier: MIT
"""Running the programs measured, and the table of bench.py's default mode.

run() runs a program on a file with its output to /dev/null and takes its
wall time, stopping it after a time limit; peak_memory() and instructions()
run it under /usr/bin/time and callgrind. table() measures lolex, the
textbook build, the silent build if asked for, and cat on each kind of
input, in turn, and prints a row for each.
"""
import os
import re
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from inputs import KINDS, MIB, generate

# ---- Running the programs ------------------------------------------------

class TimedOut(Exception):
    pass


def run(command, path, limit, stderr=subprocess.DEVNULL):
    """Runs `command` with `path` as standard input and its output to
    /dev/null. Returns the wall time and what it wrote on standard error;
    after `limit` seconds it is stopped, with all it started, and TimedOut
    is raised. The wait for its end blocks (a wait with a timeout would poll,
    and round the time up to its polling steps); a timer stops it."""
    stopped = []

    def stop():
        stopped.append(True)
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    with open(path, "rb") as stdin:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=stderr,
                                 start_new_session=True)
        timer = threading.Timer(limit, stop)
        timer.start()
        _, err = child.communicate()
        took = time.perf_counter() - start
        timer.cancel()
    if stopped:
        raise TimedOut()
    if child.returncode != 0:
        sys.exit("bench: %s ended with status %d" % (" ".join(command), child.returncode))
    return took, err


def peak_memory(command, path, limit):
    """The peak resident memory in KiB, by /usr/bin/time."""
    _, err = run(["/usr/bin/time", "-f", "%M"] + command, path, limit, stderr=subprocess.PIPE)
    return int(err.decode().strip().splitlines()[-1])


def instructions(command, path, limit):
    _, err = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                 path, limit, stderr=subprocess.PIPE)
    return int(re.search(rb"Collected : (\d+)", err).group(1))


def table_offset(binary):
    """Where the transition table of a build (flex's yy_nxt) starts: its
    address past a multiple of 4096, which the build chooses
    (cmake/place_tables.cmake), read with nm; None where nm cannot tell."""
    try:
        listed = subprocess.run(["nm", "-C", binary], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL).stdout.decode()
    except OSError:
        return None
    found = re.search(r"^([0-9a-f]+) [rR] (?:lolex_)?yy_nxt$", listed, re.M)
    return int(found.group(1), 16) % 4096 if found else None


def placement(binaries):
    """A line that says where the builds' transition tables start."""
    offsets = {table_offset(b) for b in binaries}
    if None in offsets:
        return "transition table: not found by nm, so its placement is not known"
    if len(offsets) > 1:
        return "transition tables at different places: %s bytes past a multiple of 4096" % \
            ", ".join(str(table_offset(b)) for b in binaries)
    return "transition table%s at %d bytes past a multiple of 4096 (LOLEX_TABLE_OFFSET)" % \
        ("s" if len(binaries) > 1 else "", offsets.pop())


def timed_runs(once, runs, enough=10.0):
    """The median of up to `runs` wall times of once(), fewer when they have
    taken `enough` seconds together. TimedOut passes through."""
    times = []
    while len(times) < runs and sum(times) < enough:
        times.append(once())
    return statistics.median(times)


# ---- The table -----------------------------------------------------------

class Entry:
    """One program measured on one input: what it is, and what was found."""

    def __init__(self, name, command, note=None):
        self.name, self.command, self.note = name, command, note
        self.times = []
        self.peak = self.instructions = self.doubling = None


def measure_kind(entries, path, half, args):
    live = [e for e in entries if e.note is None]
    for _ in range(args.runs):   # in turn, so that all see the same machine
        for entry in list(live):
            try:
                entry.times.append(run(entry.command, path, args.time_limit)[0])
            except TimedOut:
                entry.note = "timed out (over %g s)" % args.time_limit
                entry.times = []
                live.remove(entry)
    for entry in live:
        entry.peak = peak_memory(entry.command, path, args.time_limit)
        if not args.callgrind:
            continue
        # callgrind runs some 30 to 50 times slower than the program itself
        if statistics.median(entry.times) > args.time_limit / 10:
            entry.note = "not counted: over %g s" % (args.time_limit / 10)
            continue
        callgrind_limit = 10 * args.time_limit
        entry.instructions = instructions(entry.command, path, callgrind_limit)
        if entry.name != "cat":
            entry.doubling = entry.instructions / instructions(entry.command, half, callgrind_limit)


def print_kind(kind, entries, size, args):
    wall = {e.name: statistics.median(e.times) for e in entries if e.times}
    ratios = {"textbook": ("textbook/lolex", "textbook", "lolex"),
              "silent": ("silent/lolex", "silent", "lolex"),
              "cat": ("lolex/cat", "lolex", "cat")}
    for i, entry in enumerate(entries):
        line = "%-10s %-9s" % (kind if i == 0 else "", entry.name)
        if not entry.times:
            print(line + " " + entry.note, flush=True)
            continue
        took = wall[entry.name]
        rate = size / 1e6 / took
        line += " %9.3f %8s %9.1f" % (took, "%.0f" % rate if rate >= 10 else "%.2f" % rate,
                                      entry.peak / 1024)
        if entry.instructions is not None:
            line += " %9.2f" % (entry.instructions / size)
            line += " %9.3f" % entry.doubling if entry.doubling else " %9s" % ""
        elif args.callgrind:
            line += " %19s" % ""
        label, over, under = ratios.get(entry.name, (None, None, None))
        if label and over in wall and under in wall:
            line += "  %s %.2f" % (label, wall[over] / wall[under])
        if entry.note:
            line += "  (%s)" % entry.note
        print(line, flush=True)


def table(kinds, args):
    size = round(args.size * MIB)
    textbook = args.textbook if os.access(args.textbook, os.X_OK) else None
    print("lolex:    %s" % args.binary)
    print("textbook: %s" % (textbook or "%s not found (cmake --build --preset default builds it)"
                            % args.textbook))
    if args.silent:
        if not os.access(args.silent_build, os.X_OK):
            sys.exit("bench: %s not found (cmake --build --preset default builds it)"
                     % args.silent_build)
        print("silent:   %s" % args.silent_build)
    print("lolex's %s" % placement([args.binary]))
    print("inputs of %s, output to /dev/null; wall time: median of %d runs taken in turn"
          % ("%d bytes" % size if args.bytes else "%d MiB" % args.size, args.runs))
    for kind in kinds:
        print("  %-10s %s" % (kind, KINDS[kind][0]))
    header = "%-10s %-9s %9s %8s %9s" % ("kind", "run", "wall s", "MB/s", "peak MiB")
    if args.callgrind:
        header += " %9s %9s" % ("instr/B", "x2 ratio")
    print(header + "  wall-time ratio")
    with tempfile.TemporaryDirectory() as scratch:
        for kind in kinds:
            path = os.path.join(scratch, kind + ".in")
            half = os.path.join(scratch, kind + ".half")
            with open(path, "wb") as f:
                f.write(generate(kind, size))
            with open(half, "wb") as f:
                f.write(generate(kind, size // 2))
            entries = [Entry("lolex", [args.binary])]
            if textbook:
                entries.append(Entry("textbook", [textbook], None if KINDS[kind][2] else
                                     "skipped: quadratic on this kind"))
            if args.silent:
                entries.append(Entry("silent", [args.silent_build]))
            entries.append(Entry("cat", ["cat"]))
            measure_kind(entries, path, half, args)
            print_kind(kind, entries, size, args)
            os.remove(path)
            os.remove(half)


# ---- The floors ----------------------------------------------------------

FLOORS = [("empty", "lolex_floor_empty"), ("dispatch", "lolex_floor_dispatch")]
FLOOR_KINDS = ["programs", "realistic"]
# Many short runs in turn, rather than a few long ones: on a processor
# shared with other machines the speed that a run gets drifts from one
# second to the next, and the median of many ratios of neighbouring runs
# spreads less. Six calls of 101 runs of 16 MiB, in about a minute each,
# gave medians from 1.083 to 1.148 on realistic programs; a call of 9 runs
# of 64 MiB once gave 1.323, between calls of 1.086 and 1.090.
FLOOR_MIB = 16
FLOOR_RUNS = 101


def floors(args):
    """lolex against the two floors (bench/CMakeLists.txt), built here from the
    rule file: on programs shaped like real code and on the sample
    programs, each run in turn with the others on one processor, so that
    the ratios come from the same moments on the same core. Processor time
    (user and system) leaves out what other programs on that core took.
    Other builds given with --beside (lolex built another way) run in turn
    with them."""
    build = os.path.dirname(os.path.abspath(args.binary))
    targets = [target for _, target in FLOORS]
    built = subprocess.run(["cmake", "--build", build, "--target"] + targets,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if built.returncode != 0:
        sys.stdout.buffer.write(built.stdout)
        sys.exit("bench: the floors did not build in %s" % build)
    programs = [("lolex", [args.binary])] + [
        (name, [os.path.join(build, "bench", target)]) for name, target in FLOORS] + [
        ("beside%d" % i, [path]) for i, path in enumerate(args.beside, 1)]
    mib = args.size if args.size_given else FLOOR_MIB
    size = round(mib * MIB)
    runs = max(args.runs, FLOOR_RUNS)
    every = os.sched_getaffinity(0)
    core = max(every) if args.core is None else args.core
    if core not in every:
        sys.exit("bench: processor %d is not one that bench.py may run on (%s)"
                 % (core, ", ".join(map(str, sorted(every)))))
    print("lolex against its floors: %s MiB of each input, output to /dev/null, %d runs of each "
          "in turn on processor %d (%s); lolex's ratios to each, run by run: the median "
          "(lowest to highest)"
          % ("%g" % mib, runs, core, "chosen with --core" if args.core is not None else
             "the highest-numbered that bench.py may run on; --core chooses another"))
    for name, command in programs[1 + len(FLOORS):]:
        print("%s: %s, run in turn with them" % (name, command[0]))
    print("%s; load average %.2f at the start" % (placement([command[0] for _, command in programs]),
                                                  os.getloadavg()[0]))
    header = "%-10s %-9s %9s" % ("kind", "run", "wall s")
    if args.callgrind:
        header += " %9s" % "instr/B"
    print(header + "  %-23s  %s" % ("lolex's, of wall times", "of processor times"))
    with tempfile.TemporaryDirectory() as scratch:
        for kind in FLOOR_KINDS:
            path = os.path.join(scratch, kind + ".in")
            with open(path, "wb") as f:
                f.write(generate(kind, size))
            times = {name: [] for name, _ in programs}
            cpu = {name: [] for name, _ in programs}
            os.sched_setaffinity(0, {core})   # the children inherit it
            try:
                for _ in range(runs):
                    for name, command in programs:
                        before = resource.getrusage(resource.RUSAGE_CHILDREN)
                        times[name].append(run(command, path, args.time_limit)[0])
                        after = resource.getrusage(resource.RUSAGE_CHILDREN)
                        cpu[name].append(after.ru_utime + after.ru_stime
                                         - before.ru_utime - before.ru_stime)
            finally:
                os.sched_setaffinity(0, every)
            for i, (name, command) in enumerate(programs):
                line = "%-10s %-9s %9.3f" % (kind if i == 0 else "", name,
                                             statistics.median(times[name]))
                if args.callgrind:
                    line += " %9.2f" % (instructions(command, path, 10 * args.time_limit) / size)
                if name != "lolex":
                    for measured in (times, cpu):
                        ratios = [a / b for a, b in zip(measured["lolex"], measured[name])]
                        line += "  %.3f (%.3f to %.3f)" % (statistics.median(ratios), min(ratios),
                                                           max(ratios))
                print(line, flush=True)
            os.remove(path)
    print("load average %.2f at the end" % os.getloadavg()[0])
