# SPDX-License-Identifier: MIT
"""The page (bench.py web): lolex.narrate in headless Chromium, timed by
web/bench_page.js with the web preset's build, beside the native program on
the same inputs of the programs kind.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from inputs import MIB, generate
from runners import run, timed_runs

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
