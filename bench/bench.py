#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmarks lolex on generated inputs, side by side with its textbook build and cat.

For each kind of input it prints the wall time, the input throughput, the
peak memory (/usr/bin/time) and the instructions per input byte counted by
`valgrind --tool=callgrind`, which repeat exactly from run to run where wall
times do not. Instructions are counted at the full size and at half of it:
their ratio shows whether the cost grows in proportion to the input (2) or
with its square (4).

Each input is run through lolex, through the textbook build of the same rules
(bench/textbook.l, built by CMake as lolex_textbook) and through
`cat FILE > /dev/null`, in turn (lolex, textbook, cat, lolex, ...), so that
the ratios of their wall times are measured in one run on one machine. The
textbook build is left out of the kinds on which it takes time in the square
of the input.

    bench/bench.py                            # every kind, 64 MiB each
    bench/bench.py --size 8 programs realistic
    bench/bench.py --bytes 100000 nul-line nul-block nul-open
    bench/bench.py --no-callgrind             # wall time and memory only
    bench/bench.py --stats programs           # what a generated input is made of
    bench/bench.py paste                      # pasting into a terminal
    bench/bench.py web                        # the page, in headless Chromium
    /usr/bin/python3 bench/bench.py --plot    # into $TMPDIR/lolex-performance.svg
    /usr/bin/python3 bench/bench.py --plot bench/performance.svg   # the README's picture
    bench/bench.py --generate random 1000 > file   # just write an input
"""
import argparse
import collections
import json
import os
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
MIB = 1 << 20
KIB = 1 << 10

# ---- Programs shaped like real code --------------------------------------
#
# Generated to the make-up of a corpus of real LOLCODE programs (see STATS
# below): short lines indented with tabs, short names, many numbers and
# strings, few comments (single-line ones only). Each program is a random
# tree of statements; the weights below were tuned until --stats matched the
# corpus's figures. Names alternate consonants and vowels from a consonant,
# so that none is the word "exit" (which ends the scan) and none a keyword;
# no "OBTW" or "TLDR" is ever written.

ARITHMETIC = ["SUM OF", "DIFF OF", "PRODUKT OF", "QUOSHUNT OF", "MOD OF", "BIGGR OF", "SMALLR OF"]
LOGIC = ["BOTH OF", "EITHER OF", "WON OF"]
COMPARISON = ["BOTH SAEM", "DIFFRNT"]
STRING_WORDS = ["HAI", "WORLD", "the", "is", "a", "sum", "of", "number", "you", "got", "it",
                "value", "too", "big", "small", "guess", "again", "done", "LOL", "OK", "no",
                "yes", "count", "in", "to", "and", "not", "cat", "I", "CAN", "HAS", "now", "print"]
STRING_ENDS = ["", ":", ": ", "!", ":)", "?", ".", " (", "...", "!!", ", "]
STRING_END_WEIGHTS = [20, 8, 15, 12, 14, 4, 6, 2, 4, 3, 5]
REMARKS = ["loop", "the main loop", "ask for a number", "print it", "count down",
           "check the guess", "swap them", "done", "add one", "keep going", "the answer",
           "TODO", "print the result", "start at zero", "read input"]
LOOP_LABELS = ["loop", "lp", "l", "outer", "inner", "go"]
TYPES = ["NUMBR", "YARN", "TROOF", "NUMBAR"]
CONSONANTS = "bcdfghjklmnprstvwxyz"
VOWELS = "aeiou"
# Statements of a block: weights, and the deepest block each may open.
BLOCK_KINDS = ["if", "loop", "switch", "comment", "simple"]
BLOCK_WEIGHTS = [10, 7, 2, 2.4, 78]
MAX_DEPTH = {"if": 3, "loop": 3, "switch": 2}


class ProgramWriter:
    """Writes one program, from HAI to KTHXBYE."""

    def __init__(self, rnd):
        self.rnd = rnd
        self.lines = []
        self.depth = 0
        self.names = [self.name() for _ in range(rnd.randint(3, 7))]

    def name(self):
        rnd = self.rnd
        size = rnd.choices([1, 2, 3, 4, 5, 6], [12, 18, 30, 26, 8, 6])[0]
        text = "".join(rnd.choice(VOWELS if i % 2 else CONSONANTS) for i in range(size))
        return text + str(rnd.randint(1, 9)) if rnd.random() < 0.1 else text

    def line(self, text):
        self.lines.append("\t" * self.depth + text)

    def indented(self, write, *args):
        self.depth += 1
        write(*args)
        self.depth -= 1

    def var(self):
        return self.rnd.choice(self.names)

    def number(self):
        rnd, r = self.rnd, self.rnd.random()
        if r < 0.2:
            return str(rnd.randint(0, 9))
        if r < 0.55:
            return str(rnd.randint(10, 100))
        if r < 0.85:
            return str(rnd.randint(100, 999))
        return "%d.%d" % (rnd.randint(0, 99), rnd.randint(0, 99))

    def string(self):
        rnd = self.rnd
        words = rnd.choices(STRING_WORDS, k=rnd.choice([0, 1, 1, 1, 1, 2, 2]))
        return '"%s%s"' % (" ".join(words), rnd.choices(STRING_ENDS, STRING_END_WEIGHTS)[0])

    def expression(self, level=0):
        rnd, r = self.rnd, self.rnd.random()
        if level < 2 and r < 0.2:
            return "%s %s AN %s" % (rnd.choice(ARITHMETIC), self.expression(level + 1),
                                    self.expression(level + 1))
        if r < 0.33:
            return self.var()
        if r < 0.75:
            return self.number()
        if r < 0.9:
            return self.string()
        if r < 0.93:
            return rnd.choice(["WIN", "FAIL"])
        return "SMOOSH %s AN %s MKAY" % (self.expression(2), self.expression(2))

    def condition(self):
        rnd, r = self.rnd, self.rnd.random()
        if r < 0.6:
            return "%s %s AN %s" % (rnd.choice(COMPARISON), self.var(), self.expression(1))
        if r < 0.8:
            return "%s %s AN %s" % (rnd.choice(LOGIC), self.condition(), self.condition())
        if r < 0.9:
            return "NOT " + self.var()
        return self.var()

    def comment(self):
        return "BTW " + self.rnd.choice(REMARKS)

    def statement(self):
        rnd, r = self.rnd, self.rnd.random()
        if r < 0.35:
            first = self.string() if rnd.random() < 0.6 else self.expression(1)
            rest = [self.expression(1) for _ in range(rnd.choice([0, 1, 2, 2, 3]))]
            text = "VISIBLE " + " ".join([first] + rest) + ("!" if rnd.random() < 0.25 else "")
        elif r < 0.5:
            text = "I HAS A " + self.var()
            if rnd.random() < 0.7:
                text += " ITZ " + self.expression()
        elif r < 0.8:
            text = "%s R %s" % (self.var(), self.expression())
        elif r < 0.87:
            text = "GIMMEH " + self.var()
        elif r < 0.93:
            text = "%s R MAEK %s A NUMBR" % (self.var(), self.var())
        else:
            text = "%s IS NOW A %s" % (self.var(), rnd.choice(TYPES))
        if rnd.random() < 0.01:
            text += " " + self.comment()
        self.line(text)

    def block(self, budget):
        """Statements worth about `budget` lines, at the current depth."""
        while budget > 0:
            kind = self.rnd.choices(BLOCK_KINDS, BLOCK_WEIGHTS)[0]
            if self.depth >= MAX_DEPTH.get(kind, 99):
                kind = "simple"
            if kind == "if":
                self.if_block()
            elif kind == "loop":
                self.loop()
            elif kind == "switch":
                self.switch()
            elif kind == "comment":
                self.line(self.comment())
            else:
                self.statement()
            budget -= {"if": 4, "loop": 4, "switch": 5}.get(kind, 1)

    def body(self, budget):
        self.indented(self.block, budget)

    def opening(self, subject, keyword, same_line):
        """`subject, KEYWORD` on one line, or each on a line of its own."""
        if self.rnd.random() < same_line:
            self.line(subject + ", " + keyword)
        else:
            self.line(subject)
            self.line(keyword)

    def if_block(self):
        rnd = self.rnd
        self.opening(self.condition(), "O RLY?", 0.75)
        self.depth += 1
        self.line("YA RLY")
        self.body(rnd.randint(1, 3))
        if rnd.random() < 0.2:
            self.line("MEBBE " + self.condition())
            self.body(rnd.randint(1, 2))
        if rnd.random() < 0.6:
            self.line("NO WAI")
            self.body(rnd.randint(1, 2))
        self.depth -= 1
        self.line("OIC")

    def loop(self):
        rnd = self.rnd
        label = rnd.choice(LOOP_LABELS)
        self.line("IM IN YR %s %s YR %s %s %s" % (label, rnd.choice(["UPPIN", "NERFIN"]), self.var(),
                                                rnd.choice(["TIL", "WILE"]), self.condition()))
        self.body(rnd.randint(1, 4))
        if rnd.random() < 0.15:
            self.indented(self.line, "GTFO")
        self.line("IM OUTTA YR " + label)

    def switch(self):
        rnd = self.rnd
        self.opening(self.var(), "WTF?", 0.3)
        self.depth += 1
        for _ in range(rnd.randint(1, 4)):
            self.line("OMG " + (self.number() if rnd.random() < 0.5 else self.string()))
            self.body(rnd.randint(1, 2))
            self.indented(self.line, "GTFO")
        if rnd.random() < 0.7:
            self.line("OMGWTF")
            self.body(1)
        self.depth -= 1
        self.line("OIC")

    def function(self):
        rnd = self.rnd
        name = self.name()
        parameters = [self.name() for _ in range(rnd.randint(0, 2))]
        self.line("HOW IZ I " + name + "".join(
            (" YR " if i == 0 else " AN YR ") + p for i, p in enumerate(parameters)))
        names, self.names = self.names, self.names + parameters
        self.body(rnd.randint(1, 5))
        self.indented(self.line, "FOUND YR " + self.expression(1))
        self.line("IF U SAY SO")
        self.names = names
        return name, len(parameters)

    def call(self, name, arity):
        self.line("I IZ " + name + "".join(
            (" YR " if i == 0 else " AN YR ") + self.expression(1) for i in range(arity)) + " MKAY")

    def write(self, line_end):
        rnd = self.rnd
        self.line("HAI " + rnd.choice(["1.2", "1.2", "1.3", "1.4"]))
        if rnd.random() < 0.5:
            self.line("CAN HAS STDIO?")
        functions = [self.function() for _ in range(rnd.choice([0, 0, 1, 2]))]
        indent = 1 if rnd.random() < 0.3 else 0   # some indent the whole program
        self.depth += indent
        self.block(rnd.randint(5, 40))
        for name, arity in functions:
            self.call(name, arity)
        self.depth -= indent
        self.line("KTHXBYE")
        return line_end.join(self.lines) + line_end


def programs(size, rnd):
    out, n = [], 0
    while n < size:
        # One program in 45 ends its lines with CR LF.
        text = ProgramWriter(rnd).write("\r\n" if len(out) % 45 == 44 else "\n")
        out.append(text)
        n += len(text)
    return "".join(out).encode()[:size]


# ---- The other kinds -----------------------------------------------------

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


def nul_body(size):
    """Text with NUL bytes in it, then NULs alone: flex takes a NUL for the
    end of its buffer, and a scanner that then scans the match again from
    its start takes time in the square of a comment's NULs."""
    return repeat(b"nul\0", size // 2) + b"\0" * (size - size // 2)


# kind: (description, generator, whether the textbook build runs on it)
KINDS = {
    "programs": ("programs shaped like real code", programs, True),
    # Its block comments make the textbook build quadratic: its OBTW rule runs
    # to the last TLDR of the whole input.
    "realistic": ("LOLCODE programs", realistic, False),
    "unclosed": ("OBTW without TLDR on every line", lambda s, r: repeat(b"OBTW x\n", s), False),
    "word": ("one word", lambda s, r: b"a" * s, False),
    "comment": ("one block comment", lambda s, r: b"OBTW " + b"x" * (s - 10) + b"TLDR\n", False),
    "blanks": ("one run of blanks", lambda s, r: repeat(b" \t", s - 1) + b"\n", True),
    "random": ("random bytes", lambda s, r: r.randbytes(s), True),
    "btw": ("BTW openers, no line feed", lambda s, r: repeat(b"BTW ", s), False),
    "nul-line": ("one line comment of NULs", lambda s, r: b"BTW " + nul_body(s - 5) + b"\n", False),
    "nul-block": ("one block comment of NULs", lambda s, r: b"OBTW " + nul_body(s - 10) + b"TLDR\n", False),
    "nul-open": ("one unclosed OBTW of NULs", lambda s, r: b"OBTW " + nul_body(s - 5), False),
}
PASTE = "paste"
WEB = "web"


def generate(kind, size):
    return KINDS[kind][1](size, random.Random(7))


# ---- What a generated input is made of -----------------------------------

# Tokens are counted the simple way: a maximal run of letters, a maximal run
# of digits, a comment whole (as lolex matches it: "BTW" through its line
# feed, "OBTW" through the first "TLDR" and line break after it), and every
# other byte that is not a blank (a line feed too) on its own. Runs of blanks
# are counted apart. They are counted a second time with the keyword phrases
# of more than one word, and "WTF?", as one token each, as lolex matches them.
TOKEN = re.compile(rb"[A-Za-z]+|[0-9]+|[ \t]+|.", re.S)
LINE_BREAK = re.compile(rb"\r?\n|\r")
BLOCK_END = re.compile(rb"TLDR\r?\n")
PHRASES = ["I HAS A", "SUM OF", "DIFF OF", "PRODUKT OF", "QUOSHUNT OF", "MOD OF", "BIGGR OF",
           "SMALLR OF", "BOTH SAEM", "IM OUTTA YR", "IM IN YR", "BOTH OF", "EITHER OF",
           "WON OF", "O RLY?", "YA RLY", "NO WAI", "WTF?"]
PHRASE = re.compile(b"|".join(re.escape(p.encode()) for p in PHRASES))


def tokens(data, phrases):
    """The tokens of `data`, and whether each is a comment. Each byte is
    looked at a bounded number of times, openers that never close included."""
    pos, size = 0, len(data)
    break_at, line_break = -1, b""    # the first line break at or after pos
    unclosed_from = size              # no block comment opened from here on closes
    while pos < size:
        if data.startswith(b"BTW", pos):
            if break_at < pos:
                found = LINE_BREAK.search(data, pos)
                break_at, line_break = (found.start(), found.group()) if found else (size, b"")
            if line_break.endswith(b"\n"):
                end = break_at + len(line_break)
                yield data[pos:end], True
                pos = end
                continue
        elif data.startswith(b"OBTW", pos) and pos < unclosed_from:
            end = BLOCK_END.search(data, pos + 4)
            if end:
                yield data[pos:end.end()], True
                pos = end.end()
                continue
            unclosed_from = pos
        # A phrase is longer than the run of letters that starts it.
        text = (phrases and PHRASE.match(data, pos) or TOKEN.match(data, pos)).group()
        yield text, False
        pos += len(text)


# The same figures measured on a corpus of real LOLCODE programs.
STATS = [
    ("letters", "%", 61.7),
    ("blanks (space, tab)", "%", 22.7),
    ("digits", "%", 6.2),
    ("punctuation and other bytes", "%", 5.1),
    ("line feeds", "%", 4.2),
    ("carriage returns", "%", 0.1),
    ("non-blank tokens per byte", "", 0.308),
    ("their average length, bytes", "", 2.6),
    ("  the same, phrases whole", "", 0.308),
    ("  their average length, bytes", "", 2.6),
    ("average run of blanks, bytes", "", 1.1),
    ("bytes inside comments", "%", 1.4),
]


def count_tokens(data, phrases):
    """Non-blank tokens, their bytes, runs of blanks, their bytes, comment bytes."""
    found = [0, 0, 0, 0, 0]
    for text, comment in tokens(data, phrases):
        blank = text[0] in b" \t"
        found[2 if blank else 0] += 1
        found[3 if blank else 1] += len(text)
        found[4] += len(text) if comment else 0
    return found


def measure_stats(data):
    n = len(data)
    counts = collections.Counter(data)
    letters = sum(counts[b] for b in range(256) if chr(b).isascii() and chr(b).isalpha())
    digits = sum(counts[b] for b in range(ord("0"), ord("9") + 1))
    blanks = counts[ord(" ")] + counts[ord("\t")]
    lf, cr = counts[ord("\n")], counts[ord("\r")]
    simple_count, simple_bytes, runs, run_bytes, comment_bytes = count_tokens(data, False)
    whole_count, whole_bytes = count_tokens(data, True)[:2]
    share = lambda count: 100.0 * count / n
    return [share(letters), share(blanks), share(digits),
            share(n - letters - digits - blanks - lf - cr), share(lf), share(cr),
            simple_count / n, simple_bytes / max(simple_count, 1),
            whole_count / n, whole_bytes / max(whole_count, 1),
            run_bytes / max(runs, 1), share(comment_bytes)]


def print_stats(kind, size):
    data = generate(kind, size)
    print("%s: %s, %d bytes" % (kind, KINDS[kind][0], len(data)))
    print("%-30s %10s %14s %10s" % ("", "generated", "real programs", "off by"))
    for (label, unit, target), value in zip(STATS, measure_stats(data)):
        print("%-30s %8.3f%-2s %12.3f%-2s %+9.1f%%" % (
            label, value, unit and " " + unit, target, unit and " " + unit,
            100.0 * (value - target) / target))
    print("Tokens: maximal runs of letters, maximal runs of digits, each comment whole (BTW\n"
          "through its line feed, OBTW through TLDR and its line break), and each other\n"
          "byte but blanks (line feeds too) on its own; runs of blanks are counted apart.\n"
          "\"Phrases whole\": the same, with each keyword phrase of several words (and WTF?)\n"
          "as one token, as lolex matches them.")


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
            entries.append(Entry("cat", ["cat"]))
            measure_kind(entries, path, half, args)
            print_kind(kind, entries, size, args)
            os.remove(path)
            os.remove(half)


# ---- Pasting into a terminal ---------------------------------------------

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


# ---- The page ------------------------------------------------------------

WEB_BUILD = os.path.join(ROOT, "build", "web")


def web(args):
    """window.lolex.narrate in headless Chromium (web/bench_page.js, with the
    web preset's build and its test modules) beside the native program, on
    the same inputs of the programs kind."""
    site = os.path.join(args.web_build, "page")
    modules = os.path.join(args.web_build, "web", "node", "node_modules")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not os.path.isdir(site) or not os.path.isdir(modules) or not chromium:
        sys.exit("bench: the page needs the web preset built (cmake --workflow --preset web) and chromium")
    print("web: window.lolex.narrate in headless Chromium (%s), from the call to the narration's"
          " bytes in the page, beside %s < FILE > /dev/null; median of %d runs"
          % (site, args.binary, args.runs))
    print("%-26s %10s %10s %8s" % ("programs", "page s", "native s", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for mib in args.web_sizes:
            path = os.path.join(folder, "programs-%d" % mib)
            with open(path, "wb") as f:
                f.write(generate("programs", mib * MIB))
            files.append((mib, path))
        page = subprocess.run(["node", os.path.join(ROOT, "web", "bench_page.js"), "--site", site,
                               "--chromium", chromium, "--runs", str(args.runs)] + [p for _, p in files],
                              env=dict(os.environ, NODE_PATH=modules), check=True,
                              stdout=subprocess.PIPE).stdout
        timed = json.loads(page)
        for mib, path in files:
            native = timed_runs(lambda: run([args.binary], path, args.time_limit)[0], args.runs)
            seconds = timed[path]["seconds"]
            print("%-26s %10.3f %10.3f %8.2f" % ("%d MiB" % mib, seconds, native, seconds / native),
                  flush=True)


# ---- The picture ---------------------------------------------------------

PLOT_KINDS = ["programs", "unclosed"]


def size_label(mib, _):
    return "%g MiB" % mib if mib >= 1 else "%g KiB" % (mib * 1024)


def plot(args):
    try:
        import matplotlib
        matplotlib.use("svg")
        import matplotlib.pyplot as plt
        import matplotlib.ticker
    except ImportError:
        sys.exit("bench: --plot needs matplotlib: install Debian's python3-matplotlib and run "
                 "this script with /usr/bin/python3")
    textbook = args.textbook
    if not os.access(textbook, os.X_OK):
        sys.exit("bench: %s not found (cmake --build --preset default builds it)" % textbook)
    sizes = []
    size = args.plot_from * KIB
    while size <= args.plot_to * MIB:
        sizes.append(size)
        size *= 2
    series = {}
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "input")
        for kind in PLOT_KINDS:
            series[kind, "lolex"], series[kind, "textbook"] = [], []
            stopped = False
            for size in sizes:
                with open(path, "wb") as f:
                    f.write(generate(kind, size))
                for name, command in (("lolex", args.binary), ("textbook", textbook)):
                    if name == "textbook" and stopped:
                        continue
                    try:
                        took = timed_runs(lambda: run([command], path, args.time_limit)[0],
                                          args.runs)
                    except TimedOut:
                        took = None
                    if name == "textbook" and (took is None or took > args.plot_enough):
                        stopped = True
                    if took is not None:
                        series[kind, name].append((size, took))
                        print("%-9s %-9s %10d bytes %9.4f s" % (kind, name, size, took), flush=True)

    plt.rcParams["svg.hashsalt"] = "lolex"
    figure, axes = plt.subplots(1, len(PLOT_KINDS), figsize=(10, 4.5), sharey=True)
    styles = {"lolex": dict(color="tab:blue", marker="o"),
              "textbook": dict(color="tab:red", marker="s")}
    for ax, kind in zip(axes, PLOT_KINDS):
        for name in ("lolex", "textbook"):
            points = series[kind, name]
            if points:
                ax.plot([s / MIB for s, _ in points], [t for _, t in points], label=name,
                        markersize=4, **styles[name])
        # Light guides: slope 1 (time in proportion to the input) through
        # lolex's largest input, slope 2 (time in its square) through the
        # textbook build's. A curve that runs along a guide grows as it does.
        xs = [sizes[0] / MIB, sizes[-1] / MIB]
        for slope, name, style in ((1, "lolex", ":"), (2, "textbook", "--")):
            if series[kind, name]:
                size, took = series[kind, name][-1]
                ax.plot(xs, [took * (x / (size / MIB)) ** slope for x in xs], style, color="0.6",
                        linewidth=1, label="slope %d: time %s" % (slope, ["∝ size", "∝ size²"][slope - 1]))
        ax.set_xscale("log", base=4)
        ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(size_label))
        ax.set_yscale("log")
        ax.set_title("%s: %s" % (kind, KINDS[kind][0]), fontsize=10)
        ax.set_xlabel("input size")
        ax.grid(True, which="major", color="0.92")
        ax.legend(fontsize=8, loc="upper left")
    axes[0].set_ylabel("wall time (s), output to /dev/null")
    lows = [t for points in series.values() for _, t in points]
    axes[0].set_ylim(min(lows) / 2, max(lows) * 3)
    figure.suptitle("lolex and the textbook build of the same rules: wall time against input size")
    figure.tight_layout()
    figure.savefig(args.plot, format="svg", metadata={"Date": None})
    print("wrote %s" % args.plot)


# ---- Command line --------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    every = list(KINDS) + [PASTE, WEB]
    parser.add_argument("kinds", nargs="*",
                        help="kinds of input (default: all but web): " + ", ".join(every))
    parser.add_argument("--size", type=int, help="MiB of each input (default 64; 8 for --stats)")
    parser.add_argument("--bytes", type=int, help="bytes of each input, in place of --size")
    parser.add_argument("--binary", default=os.path.join(BUILD, "lolex"))
    parser.add_argument("--textbook", default=os.path.join(BUILD, "bench", "lolex_textbook"),
                        help="the textbook build (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=5,
                        help="wall-time runs of each program, the median counts (default 5)")
    parser.add_argument("--time-limit", type=float, default=60,
                        help="seconds one run may take before it is stopped (default 60)")
    parser.add_argument("--no-callgrind", dest="callgrind", action="store_false",
                        help="skip the instruction counts")
    parser.add_argument("--stats", metavar="KIND", help="print what a generated input is made of")
    parser.add_argument("--paste-size", type=float, default=1,
                        help="paste: MiB of the smaller input; the other is twice as large (default 1)")
    parser.add_argument("--paste-limit", type=float, default=120,
                        help="paste: seconds one run may take (default 120)")
    parser.add_argument("--plot", metavar="FILE.svg", nargs="?",
                        const=os.path.join(tempfile.gettempdir(), "lolex-performance.svg"),
                        help="draw wall time against input size for lolex and the textbook build "
                             "into FILE.svg (default: lolex-performance.svg in the temporary folder, "
                             "$TMPDIR or /tmp; the README's picture is bench/performance.svg)")
    parser.add_argument("--web-build", default=WEB_BUILD,
                        help="web: the web preset's build (default: %(default)s)")
    parser.add_argument("--web-sizes", type=int, nargs="+", default=[1, 8],
                        help="web: MiB of the inputs (default 1 8)")
    parser.add_argument("--plot-from", type=int, default=4, help="plot: smallest input in KiB (default 4)")
    parser.add_argument("--plot-to", type=int, default=32, help="plot: largest input in MiB (default 32)")
    parser.add_argument("--plot-enough", type=float, default=10,
                        help="plot: the textbook series stops after a run this long (default 10 s)")
    parser.add_argument("--generate", nargs=2, metavar=("KIND", "BYTES"),
                        help="write one input to standard output and stop")
    args = parser.parse_args()

    if args.generate:
        if args.generate[0] not in KINDS:
            parser.error("unknown kind for --generate: " + args.generate[0])
        sys.stdout.buffer.write(generate(args.generate[0], int(args.generate[1])))
        return
    if args.stats:
        if args.stats not in KINDS:
            parser.error("unknown kind for --stats: " + args.stats)
        print_stats(args.stats, (args.size or 8) * MIB)
        return
    if args.plot:
        plot(args)
        return
    kinds = args.kinds or every[:-1]
    for kind in kinds:
        if kind not in every:
            parser.error("unknown kind: " + kind)
    args.size = args.bytes / MIB if args.bytes else args.size or 64
    args.callgrind = args.callgrind and shutil.which("valgrind") is not None
    file_kinds = [k for k in kinds if k not in (PASTE, WEB)]
    if file_kinds:
        table(file_kinds, args)
    for kind, measure in ((PASTE, paste), (WEB, web)):
        if kind in kinds:
            if kind != kinds[0]:
                print()
            measure(args)


if __name__ == "__main__":
    main()
