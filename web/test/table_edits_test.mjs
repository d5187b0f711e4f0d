// SPDX-License-Identifier: MIT
// The edits of a rule table (page/src/table-edits.js), and the first
// difference of a scan under an edited table from lolex's, on the engine's
// own tokens (the worker script in node).
import {test} from "node:test";
import assert from "node:assert/strict";
import {moveRule, changeRule, changePattern, addRule, removeRule, changeDefinition, isTeaching, firstFault, firstDifference,
  firstByteDiffering} from "../page/src/table-edits.js";
import {teachingTable, tokensUnder} from "../page/src/construction.js";
import {tokenList} from "../page/src/tokens.js";
import {scan, bytes, post} from "./engine.mjs";
import {differenceInWords} from "../page/src/table-edits.js";
import {WORD, NUMBER, RANKS, BLANK} from "rule-table";

const teaching = teachingTable();
const patterns = (t) => t.rules.map((r) => r.pattern);

test("each edit gives a new table and leaves the one it was made from", () => {
  const before = JSON.stringify(teaching);
  // [the edit, the patterns at ranks 1, 2 and the last, how many rules]
  const table = [
    [moveRule(teaching, WORD, 1), ["[a-zA-Z]+", "[ \\t]", ".|\\n"], RANKS],
    [moveRule(teaching, 1, RANKS), ["\"BTW\"[^\\r\\n]*\\r?\\n", "{block_comment}", "[ \\t]"], RANKS],
    [changePattern(teaching, 1, "[ \\t]+"), ["[ \\t]+", "\"BTW\"[^\\r\\n]*\\r?\\n", ".|\\n"], RANKS],
    [addRule(teaching, 1, {pattern: "\"HAI!\"", kind: "keyword phrase"}), ["\"HAI!\"", "[ \\t]", ".|\\n"], RANKS + 1],
    [removeRule(teaching, RANKS), ["[ \\t]", "\"BTW\"[^\\r\\n]*\\r?\\n", "[0-9]+"], RANKS - 1],
  ];
  for (const [edited, [first, second, last], count] of table) {
    const p = patterns(edited);
    assert.deepEqual([p[0], p[1], p[p.length - 1], p.length], [first, second, last, count]);
    assert.equal(isTeaching(edited), false);
  }
  assert.equal(addRule(teaching, 1, {pattern: "x", kind: "word"}).rules[0].text, "");
  assert.deepEqual(changeRule(teaching, WORD, {kind: "number"}).rules[WORD - 1], {pattern: "[a-zA-Z]+", kind: "number", text: ""});
  assert.deepEqual(changeDefinition(teaching, "not_tldr", "[^T]").definitions[1], ["not_tldr", "[^T]"]);
  assert.equal(JSON.stringify(teaching), before);
  assert.ok(isTeaching(teaching) && isTeaching(moveRule(moveRule(teaching, WORD, 1), 1, WORD)));
});

test("a pattern that cannot be read is found where it stands", () => {
  assert.equal(firstFault(teaching), null);
  assert.deepEqual(firstFault(changePattern(teaching, NUMBER, "[0-9]+/x")),
                   {rank: NUMBER, definition: null, index: 6, what: "trailing context (/) is not taken",
                    message: `Rule ${NUMBER}: trailing context (/) is not taken, at 6 of "[0-9]+/x"`});
  assert.equal(firstFault(changeDefinition(teaching, "after_t", "(T")).definition, "after_t");
});

test("the first difference of a scan under an edited table from lolex's", async () => {
  const input = bytes("HAI 12\nKTHXBYE\n");
  const lolex = tokenList((await scan(input)).fields);
  assert.equal(firstDifference(lolex, await tokensUnder(post, input, teaching)), null);
  // The word rule first: KTHXBYE is a word; HAI is one too, so they part at once.
  const worded = await tokensUnder(post, input, moveRule(teaching, WORD, 1));
  const d = firstDifference(lolex, worded);
  assert.deepEqual([d.start, d.lolex.kind, d.edited.kind, d.edited.rank], [0, "keyword phrase", "word", 1]);
  // The blank rule taken out: the space is copied by the last rule, after HAI.
  const unblanked = await tokensUnder(post, input, removeRule(teaching, BLANK));
  const e = firstDifference(lolex, unblanked);
  assert.deepEqual([e.start, e.lolex.kind, e.edited.kind], [3, "dropped blank", "copied byte"]);
  // A scan that ends sooner: exit at the start.
  const ended = firstDifference(lolex, [{start: 0, length: input.length, kind: "exit"}]);
  assert.deepEqual([ended.start, ended.edited.kind], [0, "exit"]);
  assert.deepEqual(firstDifference(lolex.slice(0, 2), lolex.slice(0, 3)), {start: lolex[2].start, lolex: null, edited: lolex[2]});
});

test("where an edited table parts from lolex, in words", () => {
  const t = (start, length, kind, rank) => ({start, length, kind, rank});
  // [the difference, the table's rules, the words]
  const table = [
    [null, 37, "The edited table scans this program as lolex does."],
    [{start: 0, lolex: t(0, 3, "keyword phrase"), edited: t(0, 3, "word", 35)}, 37,
     "They part at byte 0: lolex reads a keyword phrase of 3 bytes, the edited table a word of 3 bytes, by rule 35."],
    [{start: 3, lolex: t(3, 1, "dropped blank"), edited: t(3, 1, "copied byte", 37)}, 36,
     "They part at byte 3: lolex reads a dropped blank of 1 byte, the edited table a copied byte of 1 byte, copied by flex's default rule."],
    [{start: 4, lolex: t(4, 4, "exit"), edited: t(4, 4, "word", 2)}, 37,
     "They part at byte 4: lolex reads an exit of 4 bytes, the edited table a word of 4 bytes, by rule 2."],
    [{start: 9, lolex: t(9, 2, "number"), edited: null}, 37,
     "They part at byte 9: lolex reads a number of 2 bytes, the edited table nothing (its scan has ended)."],
  ];
  for (const [d, rules, words] of table) {
    assert.equal(differenceInWords(d, {definitions: [], rules: Array(rules).fill({pattern: "x", kind: "word"})}), words);
  }
});

test("the first byte where two narrations differ", () => {
  // [one, the other, the byte]
  const cases = [["", "", -1], ["abc", "abc", -1], ["abc", "abd", 2], ["xbc", "abc", 0], ["ab", "abc", 2], ["abc", "a", 1],
                 ["", "a", 0]];
  for (const [a, b, at] of cases) assert.equal(firstByteDiffering(bytes(a), bytes(b)), at, `${a} ${b}`);
});
