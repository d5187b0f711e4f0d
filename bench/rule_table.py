# SPDX-License-Identifier: MIT
"""The rule table of lolex's rule file, as the build writes it when CMake
configures (generated/rule_table.json in the build folder, from
src/lolex.l): PHRASES, each keyword phrase with its description in rank
order. The build folder is the default preset's, or LOLEX_BUILD.
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("LOLEX_BUILD", os.path.join(ROOT, "build", "default"))
PATH = os.path.join(BUILD, "generated", "rule_table.json")

try:
    with open(PATH) as f:
        TABLE = json.load(f)
except OSError as e:
    raise SystemExit("%s: %s (configure the build first: cmake --preset default)" % (PATH, e.strerror))

PHRASES = [(phrase, description) for phrase, description in TABLE["phrases"]]
