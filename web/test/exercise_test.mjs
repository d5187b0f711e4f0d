// SPDX-License-Identifier: MIT
// The exercise's checking (page/src/exercise.js): the next match from a
// byte, on the engine's own tokens under the teaching table and an edited
// one, and an answer checked against it, right and wrong, in words.
import {test} from "node:test";
import assert from "node:assert/strict";
import {nextMatch, checkAnswer} from "../page/src/exercise.js";
import {teachingTable, tokensUnder} from "../page/src/construction.js";
import {moveRule} from "../page/src/table-edits.js";
import {bytes, post} from "./engine.mjs";
import {WORD, NUMBER, BLANK, RANKS, PHRASES, FIRST_PHRASE} from "rule-table";

const phraseRank = (text) => FIRST_PHRASE + PHRASES.findIndex(([p]) => p === text);

const teaching = teachingTable();
const worded = moveRule(teaching, WORD, 1);

test("the next match from a byte, under the teaching table and an edited one", async () => {
  const input = bytes("HAI  12\nKTHXBYE\n");
  const plain = await tokensUnder(post, input, teaching), edited = await tokensUnder(post, input, worded);
  // [tokens, byte, the match: [start, length, rank] or null]
  const cases = [
    [plain, 0, [0, 3, phraseRank("HAI")]],
    [plain, 1, [3, 1, BLANK]],  // from inside HAI: the next match starts after it
    [plain, 3, [3, 1, BLANK]],
    [plain, 4, [4, 1, BLANK]],  // a run of blanks is a match for each
    [plain, 5, [5, 2, NUMBER]],
    [plain, 16, null],
    [edited, 0, [0, 3, 1]],
    [edited, 8, [8, 7, 1]],
    [edited, 5, [5, 2, NUMBER]],  // the number rule, after the word rule, keeps its rank
    [edited, 3, [3, 1, BLANK + 1]],  // the blank rule, before it, is one rank down
  ];
  for (const [tokens, at, want] of cases) {
    const m = nextMatch(tokens, at);
    assert.deepEqual(m && [m.start, m.length, m.rank], want, `${tokens === plain ? "teaching" : "edited"} from ${at}`);
  }
});

test("an answer checked against the match", () => {
  const hai = phraseRank("HAI"), match = {start: 0, length: 3, rank: hai};
  const rule = `rule ${hai} (${teaching.rules[hai - 1].pattern})`;
  // [match, answer, right, words]
  const cases = [
    [match, {rank: hai, length: 3}, true, `Right: ${rule} matches 3 bytes from byte 0.`],
    [match, {rank: WORD, length: 3}, false, `Not this time (the rule): ${rule} matches 3 bytes from byte 0; you said rule ${WORD}, 3 bytes.`],
    [match, {rank: hai, length: 1}, false, `Not this time (the length): ${rule} matches 3 bytes from byte 0; you said rule ${hai}, 1 byte.`],
    [match, {rank: 1, length: 2}, false, `Not this time (the rule and the length): ${rule} matches 3 bytes from byte 0; you said rule 1, 2 bytes.`],
    [{start: 1234, length: 1, rank: RANKS + 1}, {rank: RANKS + 1, length: 1}, true,
     "Right: flex's default rule (it copies a byte that no rule matches) matches 1 byte from byte 1,234."],
    [null, {rank: 1, length: 1}, false, "The scan has no match left after the cursor."],
  ];
  for (const [m, answer, right, words] of cases) assert.deepEqual(checkAnswer(m, answer, teaching), {right, words});
});
