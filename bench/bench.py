#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmarks lolex on generated inputs, side by side with `cat FILE > /dev/null`.

For each kind of input it prints the wall time, the input throughput, the
peak memory and the instructions per input byte counted by
`valgrind --tool=callgrind`, which repeat exactly from run to run where wall
times do not. Instructions are counted at the full size and at half of it:
their ratio shows whether the cost grows in proportion to the input.

    bench/bench.py                       # every kind, 64 MiB each
    bench/bench.py --size 8 realistic    # one kind, 8 MiB
    bench/bench.py --no-callgrind        # wall time and memory only
    bench/bench.py --generate random 1000 > file   # just write an input
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20

# Programs of the kind people write: indentation, all thirty phrases,
# identifiers, numbers, strings, punctuation and both comment forms. Names
# and numbers are varied for each copy.
PROGRAMS = [
    """HAI 1.2
BTW greets someone, then adds two numbers
I HAS A name ITZ "Ceiling Cat"
VISIBLE "O HAI, " name "!"
I HAS A total ITZ SUM OF 40 AN 2
VISIBLE "total: " total
KTHXBYE
""",
    """HAI 1.2
OBTW
  counts up and prints
  every number on its own line
TLDR
I HAS A i ITZ 0
IM IN YR loop UPPIN YR i TIL BOTH SAEM i AN 10
    VISIBLE i
    BOTH OF WIN AN NOT FAIL
IM OUTTA YR loop
KTHXBYE
""",
    """HAI 1.2
GIMMEH guess
BOTH SAEM guess AN 42, O RLY?
    YA RLY
        VISIBLE "right"   BTW lucky
    MEBBE BIGGR OF guess AN 42
        VISIBLE "too big"
    NO WAI
        VISIBLE "too small: " DIFF OF 42 AN guess
OIC
KTHXBYE
""",
    """HAI 1.2
I HAS A colour ITZ "red"
colour, WTF?
    OMG "red"
        VISIBLE "stop"
        GTFO
    OMG "green"
        VISIBLE "go"
        GTFO
    OMGWTF
        VISIBLE "wait"
OIC
I HAS A q ITZ QUOSHUNT OF PRODUKT OF 6 AN 7 AN MOD OF 9 AN 4
VISIBLE SMALLR OF q AN 3.14
VISIBLE EITHER OF WIN AN WON OF FAIL AN WIN
DIFFRNT q AN 0
KTHXBYE
""",
]

NAMES = ["name", "total", "i", "guess", "colour", "q", "loop"]


def realistic(size, rnd):
    out, n = [], 0
    while n < size:
        text = rnd.choice(PROGRAMS)
        for name in NAMES:
            if rnd.random() < 0.5:
                text = re.sub(r"\b%s\b" % name, name + str(rnd.randrange(1000)), text)
        text = re.sub(r"\b42\b", str(rnd.randrange(100000)), text)
        if rnd.random() < 0.2:
            text = text.replace("\n", "\r\n")
        out.append(text)
        n += len(text)
    return "".join(out).encode()[:size]


def repeat(unit, size):
    return (unit * (size // len(unit) + 1))[:size]


KINDS = {
    "realistic": ("LOLCODE programs", realistic),
    "unclosed": ("OBTW without TLDR on every line", lambda s, r: repeat(b"OBTW x\n", s)),
    "word": ("one word", lambda s, r: b"a" * s),
    "comment": ("one block comment", lambda s, r: b"OBTW " + b"x" * (s - 10) + b"TLDR\n"),
    "blanks": ("one run of blanks", lambda s, r: repeat(b" \t", s - 1) + b"\n"),
    "random": ("random bytes", lambda s, r: r.randbytes(s)),
    "btw": ("BTW openers, no line feed", lambda s, r: repeat(b"BTW ", s)),
}


def generate(kind, size):
    return KINDS[kind][1](size, random.Random(7))


def wall_and_memory(command, path, runs=3):
    """The best wall time of a few runs, and the peak resident memory in KiB."""
    best = None
    for _ in range(runs):
        with open(path, "rb") as stdin:
            start = time.perf_counter()
            subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
            took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    with open(path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    peak = int(done.stderr.decode().strip().splitlines()[-1])
    return best, peak


def instructions(command, path):
    with open(path, "rb") as stdin:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                              + command, stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True)
    found = re.search(rb"Collected : (\d+)", done.stderr)
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kinds", nargs="*", help="kinds of input (default: all): " + ", ".join(KINDS))
    parser.add_argument("--size", type=int, default=64, help="MiB of each input (default 64)")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "default", "lolex"))
    parser.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
    parser.add_argument("--generate", nargs=2, metavar=("KIND", "BYTES"),
                        help="write one input to standard output and stop")
    args = parser.parse_args()

    if args.generate:
        sys.stdout.buffer.write(generate(args.generate[0], int(args.generate[1])))
        return
    kinds = args.kinds or list(KINDS)
    for kind in kinds:
        if kind not in KINDS:
            parser.error("unknown kind: " + kind)
    use_callgrind = not args.no_callgrind and shutil.which("valgrind")
    size = args.size * MIB
    lolex, cat = [args.binary], ["cat"]

    print("lolex %s; inputs of %d MiB; wall time best of 3; output to /dev/null"
          % (args.binary, args.size))
    header = "%-10s %-32s %9s %9s %9s %9s" % ("kind", "input", "lolex s", "MB/s", "peak MiB", "instr/B")
    if use_callgrind:
        header += " %11s" % "x2 ratio"
    print(header)
    with tempfile.TemporaryDirectory() as scratch:
        for kind in kinds:
            path = os.path.join(scratch, kind + ".in")
            half = os.path.join(scratch, kind + ".half")
            with open(path, "wb") as f:
                f.write(generate(kind, size))
            with open(half, "wb") as f:
                f.write(generate(kind, size // 2))
            for who, command in (("lolex", lolex), ("cat", cat)):
                took, peak = wall_and_memory(command, path)
                line = "%-10s %-32s %9.3f %9.0f %9.1f" % (
                    kind if who == "lolex" else "", KINDS[kind][0] if who == "lolex" else "  cat, for comparison",
                    took, size / 1e6 / took, peak / 1024)
                if use_callgrind:
                    full = instructions(command, path)
                    line += " %9.2f" % (full / size)
                    if who == "lolex":
                        line += " %11.3f" % (full / instructions(command, half))
                print(line, flush=True)


if __name__ == "__main__":
    main()
