# SPDX-License-Identifier: MIT
"""The page in headless Chromium, timed by web/bench/bench_page.js with the web
preset's build, on inputs of the programs kind: lolex.narrate beside the
native program (bench.py web), and the page as a user has it, typing into
and opening a program (bench.py page); lolex.explain at the start of
one long token (bench.py explain); lolex.walk, the automaton's walk, at
the start of one long token (bench.py walk); and the automaton pane drawing
that walk, its strip and its graph (bench.py drawing).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from inputs import KIB, KINDS, MIB, generate, repeat
from runners import run, timed_runs

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WEB_BUILD = os.path.join(ROOT, "build", "web")


# The inputs of the page's peak memory, at its limits: a program of 64 MiB;
# one-letter words, whose narration is the longest for their size (60 MiB
# narrate to just under 512 MiB); one-byte tokens, the most that the page
# holds (67,108,863).
MEMORY_INPUTS = [("programs", "programs shaped like real code", 64 * MIB, lambda size: generate("programs", size)),
                 ("letters", "one-letter words (a a a ...)", 60 * MIB, lambda size: repeat(b"a ", size)),
                 ("dots", "one line of dots", 64 * MIB - 1, lambda size: generate("dots", size))]


def bench_page(args, mode, files):
    """web/bench/bench_page.js in `mode` on `files`: its figures."""
    site = os.path.join(args.web_build, "page")
    modules = os.path.join(args.web_build, "web", "node", "node_modules")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not os.path.isdir(site) or not os.path.isdir(modules) or not chromium:
        sys.exit("bench: the page needs the web preset built (cmake --workflow --preset web) and chromium")
    out = subprocess.run(["node", os.path.join(ROOT, "web", "bench", "bench_page.js"), "--site", site,
                          "--chromium", chromium, "--runs", str(args.runs), "--mode", mode] + files,
                         env=dict(os.environ, NODE_PATH=modules), check=True,
                         stdout=subprocess.PIPE).stdout
    return json.loads(out)


def page_run(args, mode, sizes, kind="programs", make=None):
    """web/bench/bench_page.js in `mode` on inputs of `kind` of each of `sizes`
    bytes (made by `make`, or generated): yields each size, its file (there
    while the caller's loop runs) and its figures."""
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for size in sizes:
            path = os.path.join(folder, "%s-%d" % (kind, size))
            with open(path, "wb") as f:
                f.write(make(size) if make else generate(kind, size))
            files.append(path)
        timed = bench_page(args, mode, files)
        for size, path in zip(sizes, files):
            yield size, path, timed[path]


def size_name(size):
    return "%d MiB" % (size // MIB) if size % MIB == 0 else "%d KiB" % (size // KIB)


def web(args):
    """window.lolex.narrate in headless Chromium beside the native program,
    on the same inputs."""
    print("web: window.lolex.narrate in headless Chromium, from the call to the narration's"
          " bytes in the page, beside %s < FILE > /dev/null; median of %d runs" % (args.binary, args.runs))
    print("%-26s %10s %10s %8s" % ("programs", "page s", "native s", "ratio"))
    for size, path, timed in page_run(args, "narrate", [mib * MIB for mib in args.web_sizes]):
        native = timed_runs(lambda: run([args.binary], path, args.time_limit)[0], args.runs)
        seconds = timed["seconds"]
        print("%-26s %10.3f %10.3f %8.2f" % (size_name(size), seconds, native, seconds / native), flush=True)


def page(args):
    """The page in headless Chromium (1366 by 768) as a user has it: its
    first load, what it fetched and when it first narrated; a
    keystroke in the editor until both panes show its scan, a move of the
    cursor, a file opened until its scan is shown, and the longest
    main-thread task while typing and moving; on programs, and on one long
    line of marks or of one-byte tokens."""
    print("page: the page in headless Chromium, 1366 by 768; median of %d runs\n"
          "  keystroke: from keydown to the frame after both panes show the new scan\n"
          "  caret: from an arrow key's keydown to the frame after the cursor moved\n"
          "  open: from a file chosen to the frame after both panes show its scan\n"
          "  longest task: the longest main-thread task while typing and moving the cursor,\n"
          "  ten keys a second (the browser reports tasks of 50 ms and more)" % args.runs)
    loaded = bench_page(args, "load", [])
    print("first load, in a browser that kept nothing of the page, to the first narration in the pane:\n"
          "  from a server on this machine: %.3f s, %d bytes fetched (%s); from the file: %.3f s"
          % (loaded["seconds"], loaded["bytes"], ", ".join(loaded["files"]), loaded["fileSeconds"]), flush=True)
    print("%-30s %8s %12s %8s %8s %16s %10s" % ("input", "size", "keystroke s", "caret s", "open s",
                                                "longest task s", "tokens"))
    inputs = [("programs", [kib * KIB for kib in args.page_sizes])] + [(kind, [MIB]) for kind in ("nuls", "dots")]
    for kind, sizes in inputs:
        for size, _, timed in page_run(args, "editor", sizes, kind):
            longest = "%.3f" % timed["longestTask"] if timed["longestTask"] else "< 0.050"
            print("%-30s %8s %12.3f %8.3f %8.3f %16s %10d" % (
                KINDS[kind][0], size_name(size), timed["keystroke"], timed["caret"], timed["open"], longest,
                timed["tokens"]), flush=True)
    print("construction: window.lolex.construct(lolex.table()), from the call to its answer (NFA, DFA, steps);\n"
          "  tokens, narration: window.lolex.tokens and narrate(program, {table}) with a row of the table moved,\n"
          "  its construction included; a step: How flex builds it, from Step pressed to its drawing in place")
    for size, _, timed in page_run(args, "construct", [64 * KIB]):
        print("  the teaching table (%d DFA states): construct %.3f s; after an edit, on %s programs: tokens %.3f s,"
              " narration %.3f s" % (timed["states"], timed["construct"], size_name(size), timed["tokens"],
                                     timed["narrate"]), flush=True)
        print("  a step of the construction, median (slowest): the rules that can start with O %.3f s (%.3f s),"
              " the whole table %.3f s (%.3f s)" % (timed["step"], timed["stepMost"], timed["stepWhole"],
                                                   timed["stepWholeMost"]), flush=True)
    page_memory(args)


def page_memory(args):
    """The peak memory of the page's renderer (the page and its workers)
    while a program at the page's limits is put in, until both panes show
    its scan."""
    print("memory: the page's renderer processes in headless Chromium, from the program put in (lolex.load)\n"
          "  to the frame after both panes show its scan: the largest resident set that Linux records\n"
          "  (VmHWM), once; before: their resident set as the program is put in; all: every renderer of the\n"
          "  browser; page: the one that runs the page and its workers; own: the page's less its pages of\n"
          "  files (Chromium's code, shared with all its processes); x program: own over the program's size")
    print("%-32s %10s %10s %8s %8s %8s %10s %14s" % ("input", "size", "before MB", "all MB", "page MB", "own MB",
                                                   "x program", "narration MiB"))
    # The same page on a program of four bytes: what the browser's renderer
    # holds of its own, which no program of the page's adds to.
    _, _, empty = next(page_run(args, "memory", [4], "hai", lambda size: b"HAI\n"))
    print("%-32s %10d %10.0f %8.0f %8.0f %8.0f" % ("HAI (the page alone)", 4, empty["before"] / 1e6, empty["peak"] / 1e6,
                                                 empty["page"] / 1e6, (empty["page"] - empty["file"]) / 1e6))
    for kind, name, size, make in MEMORY_INPUTS:
        if args.memory_kinds and kind not in args.memory_kinds:
            continue
        for size, _, m in page_run(args, "memory", [size], kind, make):
            if m["message"]:
                print("%-32s %10d  %s" % (name, size, m["message"]), flush=True)
                continue
            own = m["page"] - m["file"]
            print("%-32s %10d %10.0f %8.0f %8.0f %8.0f %10.1f %14.0f" % (
                name, size, m["before"] / 1e6, m["peak"] / 1e6, m["page"] / 1e6, own / 1e6, own / size,
                m["narration"] / MIB), flush=True)

def link(args):
    """Links and the programs kept, in headless Chromium: a link opened in
    a page that is open, a program kept and back after a reload, and a
    link that inflates to 300 MiB refused."""
    print("link: the page in headless Chromium, 1366 by 768; median of %d runs\n"
          "  link: a link to the program put into the address, until both panes show its scan\n"
          "  longest task: the longest main-thread task meanwhile, of all runs (the browser\n"
          "  reports tasks of 50 ms and more)\n"
          "  kept: from the file chosen until it is kept; back: from a reload until the editor\n"
          "  holds it again, byte for byte" % args.runs)
    print("%-12s %10s %16s %10s %10s" % ("programs", "link s", "longest task s", "kept s", "back s"))
    task = lambda t: "%.3f" % t if t else "< 0.050"
    bomb = None
    for size, _, timed in page_run(args, "link", [mib * MIB for mib in args.link_sizes]):
        opened = ("%10.3f %16s" % (timed["link"], task(timed["linkTask"])) if timed["link"] is not None
                  else "%10s %16s" % ("too long", "-"))
        print("%-12s %s %10.3f %10.3f" % (size_name(size), opened, timed["kept"], timed["back"]), flush=True)
        bomb = bomb or (timed["bomb"], timed["bombTask"], timed["bombLink"])
    print("a link of %d characters inflating to 300 MiB: refused in %.3f s, longest task %s s"
          % (bomb[2], bomb[0], task(bomb[1])))


def explain(args):
    """lolex.explain at the first byte of inputs that are one long token,
    or open with an OBTW that never closes: the teaching table's flex build
    reads the rest of the input once from there."""
    print("explain: window.lolex.explain(input, 0) in headless Chromium; median of %d runs\n"
          "  first: with the page's scan of the input (the worker keeps it for the next call)\n"
          "  again: the teaching table's scanner alone, from the first byte" % args.runs)
    print("%-36s %8s %10s %10s %12s" % ("input", "size", "first s", "again s", "again s/MiB"))
    for kind in ("comment", "unclosed", "word", "nul-open"):
        for size, _, timed in page_run(args, "explain", [mib * MIB for mib in args.explain_sizes], kind):
            print("%-36s %8s %10.3f %10.3f %12.3f" % (KINDS[kind][0], size_name(size), timed["first"],
                                                       timed["again"], timed["again"] * MIB / size), flush=True)


def walk(args):
    """lolex.walk at the first byte of inputs that are one long token, or
    open with an OBTW that never closes: the automaton's walk, one
    transition a byte, reads to the token's end or to the end of the input."""
    print("walk: window.lolex.walk(input, 0) in headless Chromium, from the call to the walk in the page;"
          " median of %d runs" % args.runs)
    print("%-36s %8s %10s %10s %10s" % ("input", "size", "walk s", "steps", "length"))
    for kind in ("comment", "unclosed", "word", "nul-open"):
        for size, _, timed in page_run(args, "walk", [mib * MIB for mib in args.walk_sizes], kind):
            print("%-36s %8s %10.3f %10d %10d" % (KINDS[kind][0], size_name(size), timed["seconds"],
                                                  timed["steps"], timed["length"]), flush=True)


def drawing(args):
    """The automaton pane at the first byte of inputs that are one long
    token, or open with an OBTW that never closes: the walk asked for, its
    strip and the graph of its states drawn by Graphviz; and the whole
    automaton's layout."""
    print("drawing: the automaton pane in headless Chromium, 1366 by 768, the cursor on the first byte; median of %d"
          " runs\n"
          "  drawn: from the walk asked for to its strip and graph in place; layout: Graphviz's part of it\n"
          "  whole: Graphviz's layout of the whole automaton" % args.runs)
    print("%-36s %8s %10s %10s %8s %10s %10s" % ("input", "size", "drawn s", "layout s", "states", "steps", "whole s"))
    for kind in ("comment", "unclosed", "word", "nul-open"):
        for size, _, timed in page_run(args, "drawing", [mib * MIB for mib in args.walk_sizes], kind):
            print("%-36s %8s %10.3f %10.3f %8d %10d %10.3f" % (
                KINDS[kind][0], size_name(size), timed["seconds"], timed["layout"], timed["states"], timed["steps"],
                timed["whole"]), flush=True)
