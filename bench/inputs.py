# SPDX-License-Identifier: MIT
"""The inputs that bench.py measures lolex on, each made by a generator from a
size in bytes and a seeded random source, so that every run sees the same
bytes: programs shaped like real code, the four sample programs varied, and
the adversarial kinds (unclosed openers, one long word or comment, blanks,
random bytes, comments of NUL bytes). KINDS names them all; generate(kind,
size) makes one.
"""
import random
import re

from rule_table import PHRASES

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

# The operators, from the rule table by what they do.
ARITHMETIC = [p for p, what in PHRASES if what.endswith(" of two Operations")]
LOGIC = [p for p, what in PHRASES if p.endswith(" OF") and what.endswith(" operator")]
COMPARISON = [p for p, what in PHRASES if what.startswith("Both the operaters are ")]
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
# identifiers, numbers, strings, punctuation and both comment forms. Every
# name and number of each copy is varied, so that no copy repeats another:
# a processor's branch predictor learns text that repeats exactly, which
# then runs faster than a program seen once.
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
            text = re.sub(r"\b%s\b" % name, name + str(rnd.randrange(1000)), text)
        # each number as many digits long as it was, the version after HAI too
        text = re.sub(r"\b\d+\b", lambda m: str(rnd.randrange(10 ** len(m.group(0)))), text)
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
    # One line of bytes that the page draws as marks, or of one-byte tokens.
    "nuls": ("one line of NUL bytes", lambda s, r: b"\0" * s, False),
    "dots": ("one line of dots", lambda s, r: b"." * s, True),
}


def generate(kind, size):
    return KINDS[kind][1](size, random.Random(7))
