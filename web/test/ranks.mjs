// SPDX-License-Identifier: MIT
// The rank of a keyword phrase, from the program's rule file (the module
// rule-table that the build writes from it), for the tests' expected values.
import assert from "node:assert/strict";
import {PHRASES, FIRST_PHRASE} from "rule-table";

export function phraseRank(text) {
  const i = PHRASES.findIndex(([p]) => p === text);
  assert.ok(i >= 0, `${JSON.stringify(text)} is no phrase of the rule table`);
  return FIRST_PHRASE + i;
}
