#!/usr/bin/env python3
"""Generates benchmark inputs for lolex: gen.py KIND SIZE_BYTES > FILE

Kinds: realistic, unclosed, word, comment, blanks, random, lineopeners."""
import random
import sys

PROGRAMS = [
    """HAI 1.2
BTW a greeting, then a sum
I HAS A name ITZ "Ceiling Cat"
VISIBLE "O HAI " name "!"
I HAS A total ITZ SUM OF 40 AN 2
VISIBLE "total is " total
KTHXBYE
""",
    """HAI 1.2
OBTW
  counts to ten and prints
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


def realistic(size, rnd):
    out = []
    n = 0
    while n < size:
        text = rnd.choice(PROGRAMS)
        text = text.replace("i ", "i%d " % rnd.randrange(100))
        if rnd.random() < 0.2:
            text = text.replace("\n", "\r\n")
        out.append(text)
        n += len(text)
    return "".join(out).encode()[:size]


def main():
    kind, size = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(7)
    if kind == "realistic":
        data = realistic(size, rnd)
    elif kind == "unclosed":
        line = b"OBTW x\n"
        data = (line * (size // len(line) + 1))[:size]
    elif kind == "lineopeners":
        data = (b"BTW " * (size // 4 + 1))[:size]
    elif kind == "word":
        data = b"a" * size
    elif kind == "comment":
        data = b"OBTW " + b"x" * (size - 10) + b"TLDR\n"
    elif kind == "blanks":
        data = (b" \t" * (size // 2 + 1))[:size - 1] + b"\n"
    elif kind == "random":
        data = rnd.randbytes(size)
    else:
        sys.exit("unknown kind: " + kind)
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
