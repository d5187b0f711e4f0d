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
(web/engine/textbook.l, with the rule file's phrase rows, built by CMake as
lolex_textbook) and through `cat FILE > /dev/null`, in turn (lolex, textbook,
cat, lolex, ...), so that
the ratios of their wall times are measured in one run on one machine. The
textbook build is left out of the kinds on which it takes time in the square
of the input. With --silent, the silent build (bench/CMakeLists.txt: lolex whose
actions write nothing) is run in turn with them: its time beside lolex's is
what the scanner's table walk costs without the output. `floors` builds two
copies of the rule file whose actions do nothing or only count (bench/CMakeLists.txt)
and runs lolex beside them on one processor: its ratios to them are what its
actions and its writer add to flex's table walk.

    bench/bench.py                            # every kind, 64 MiB each
    bench/bench.py --size 8 programs realistic
    bench/bench.py --bytes 100000 nul-line nul-block nul-open
    bench/bench.py --no-callgrind             # wall time and memory only
    bench/bench.py --silent programs          # also the build whose actions write nothing
    bench/bench.py --stats programs           # what a generated input is made of
    bench/bench.py floors                     # lolex beside its floors (bench/CMakeLists.txt), one processor
    bench/bench.py floors --core 3            # ... on processor 3
    bench/bench.py floors --beside other/lolex   # ... and another build of lolex in turn with them
    bench/bench.py paste                      # pasting into a terminal
    bench/bench.py web                        # the page's scanner, in headless Chromium
    bench/bench.py page                       # the page as a user has it: typing, opening
    bench/bench.py explain                    # lolex.explain at the start of one long token
    bench/bench.py link                       # the page's links and the programs it keeps
    bench/bench.py walk                       # lolex.walk, the automaton's walk, on long tokens
    bench/bench.py drawing                    # the automaton pane drawing that walk
    /usr/bin/python3 bench/bench.py --plot    # into $TMPDIR/lolex-performance.svg
    /usr/bin/python3 bench/bench.py --plot bench/performance.svg   # the picture of docs/performance.md
    bench/bench.py --generate random 1000 > file   # just write an input
"""
import argparse
import os
import shutil
import sys
import tempfile

from inputs import KINDS, MIB, generate
from page import WEB_BUILD, drawing, explain, link, page, walk, web
from paste import paste
from plot import plot
from runners import floors, table
from stats import print_stats

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
PASTE = "paste"
WEB = "web"
PAGE = "page"
EXPLAIN = "explain"
LINK = "link"
WALK = "walk"
DRAWING = "drawing"
FLOORS = "floors"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    # The kinds that are no generated file: each its own measurement.
    measures = {PASTE: paste, FLOORS: floors, WEB: web, PAGE: page, EXPLAIN: explain, WALK: walk, LINK: link,
                DRAWING: drawing}
    in_browser = [WEB, PAGE, EXPLAIN, WALK, LINK, DRAWING]
    every = list(KINDS) + list(measures)
    parser.add_argument("kinds", nargs="*",
                        help="kinds of input (default: all but web, page, explain, walk, link and drawing): " +
                             ", ".join(every))
    parser.add_argument("--size", type=int, help="MiB of each input (default 64; 8 for --stats)")
    parser.add_argument("--bytes", type=int, help="bytes of each input, in place of --size")
    parser.add_argument("--binary", default=os.path.join(BUILD, "lolex"))
    parser.add_argument("--textbook", default=os.path.join(BUILD, "bench", "lolex_textbook"),
                        help="the textbook build (default: %(default)s)")
    parser.add_argument("--silent", action="store_true",
                        help="also run the silent build, lolex whose actions write nothing")
    parser.add_argument("--silent-build", default=os.path.join(BUILD, "bench", "lolex_silent"),
                        help="the silent build (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=5,
                        help="wall-time runs of each program, the median counts (default 5)")
    parser.add_argument("--core", type=int,
                        help="floors: the processor to run on (default: the highest-numbered that "
                             "bench.py may run on)")
    parser.add_argument("--beside", metavar="BINARY", nargs="+", default=[],
                        help="floors: other builds of lolex to run in turn with it and its floors")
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
                             "$TMPDIR or /tmp; the picture of docs/performance.md is bench/performance.svg)")
    parser.add_argument("--web-build", default=WEB_BUILD,
                        help="web: the web preset's build (default: %(default)s)")
    parser.add_argument("--web-sizes", type=int, nargs="+", default=[1, 8],
                        help="web: MiB of the inputs (default 1 8)")
    parser.add_argument("--page-sizes", type=int, nargs="+", default=[256, 1024],
                        help="page: KiB of the programs (default 256 1024)")
    parser.add_argument("--memory-kinds", nargs="+", choices=["programs", "letters", "dots"],
                        help="page: the inputs whose peak memory is measured (default: all three)")
    parser.add_argument("--explain-sizes", type=int, nargs="+", default=[1, 2, 4],
                        help="explain: MiB of the inputs (default 1 2 4)")
    parser.add_argument("--link-sizes", type=int, nargs="+", default=[1, 64],
                        help="link: MiB of the programs (default 1 64)")
    parser.add_argument("--walk-sizes", type=int, nargs="+", default=[1, 4],
                        help="walk and drawing: MiB of the inputs (default 1 4)")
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
    kinds = args.kinds or [k for k in every if k not in in_browser]
    for kind in kinds:
        if kind not in every:
            parser.error("unknown kind: " + kind)
    args.size_given = bool(args.bytes or args.size)
    args.size = args.bytes / MIB if args.bytes else args.size or 64
    args.callgrind = args.callgrind and shutil.which("valgrind") is not None
    file_kinds = [k for k in kinds if k in KINDS]
    if file_kinds:
        table(file_kinds, args)
    printed = bool(file_kinds)
    for kind, measure in measures.items():
        if kind in kinds:
            if printed:
                print()
            measure(args)
            printed = True


if __name__ == "__main__":
    main()
