# SPDX-License-Identifier: MIT
"""The picture (bench.py --plot FILE.svg): wall time against input size for
lolex and the textbook build, on programs shaped like real code and on
unclosed openers, with guides of slope 1 and 2; needs matplotlib.
"""
import os
import sys
import tempfile

from inputs import KIB, KINDS, MIB, generate
from runners import TimedOut, run, timed_runs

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
