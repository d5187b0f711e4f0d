# SPDX-License-Identifier: MIT
"""What a generated input is made of (bench.py --stats KIND): the shares of
letters, blanks, digits and other bytes, the tokens per byte and their
length, comment bytes, each beside the same figure measured on a corpus of
real LOLCODE programs.
"""
import collections
import re

from inputs import KINDS, generate
import rule_table

# Tokens are counted the simple way: a maximal run of letters, a maximal run
# of digits, a comment whole (as lolex matches it: "BTW" through its line
# feed, "OBTW" through the first "TLDR" and line break after it), and every
# other byte that is not a blank (a line feed too) on its own. Runs of blanks
# are counted apart. They are counted a second time with the keyword phrases
# of more than one word, and "WTF?", as one token each, as lolex matches them.
TOKEN = re.compile(rb"[A-Za-z]+|[0-9]+|[ \t]+|.", re.S)
LINE_BREAK = re.compile(rb"\r?\n|\r")
BLOCK_END = re.compile(rb"TLDR\r?\n")
PHRASES = [p for p, _ in rule_table.PHRASES if not p.isalpha()]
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
