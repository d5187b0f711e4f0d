#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the rule file of a floor build: lolex's own rule file, with the
same options, definitions, refill, reader and main, and every action of the
rule table replaced. What a floor costs is what flex's table walk and the
input layer cost on their own; lolex's time beside it is what its actions
add.

    empty     every action empty: a match does nothing
    dispatch  every action counts its rule's matches in an array that another
              file could read, so that the compiler keeps one branch for each
              rule, as lolex's actions have

Run as  floors.py MODE IN OUT  (bench/CMakeLists.txt does, for bench.py).
"""
import re
import sys

MODES = ("empty", "dispatch")
HITS = "lolex_floor_hits"
# A rule's pattern: an optional start condition, then bytes up to the first
# blank outside quotes; the action follows.
PATTERN = re.compile(r'(<[^>]*>)?(?:[^ \t"]|"[^"]*")+')


def floor_rules(text, mode):
    head, rules, tail = text.split("\n%%\n", 2)
    lines = []
    count = 0
    for line in rules.split("\n"):
        if line[:1] in ("", " ", "\t"):
            lines.append(line)  # a comment, or nothing
            continue
        pattern = PATTERN.match(line).group(0)
        if not line[len(pattern):].strip():
            sys.exit("floors.py: no action after the pattern of: " + line)
        action = ";" if mode == "empty" else "++%s[%d];" % (HITS, count)
        lines.append("%-47s %s" % (pattern, action))
        count += 1
    include = '#include "io.hpp"\n'
    if include not in head or count == 0:
        sys.exit("floors.py: no rule, or no #include \"io.hpp\", in the rule file")
    head = head.replace(include, include + "unsigned long %s[%d];\n" % (HITS, count), 1)
    return "\n%%\n".join((head, "\n".join(lines), tail))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in MODES:
        sys.exit("usage: floors.py {%s} IN OUT" % ",".join(MODES))
    with open(sys.argv[2]) as f:
        text = f.read()
    with open(sys.argv[3], "w") as f:
        f.write(floor_rules(text, sys.argv[1]))


if __name__ == "__main__":
    main()
