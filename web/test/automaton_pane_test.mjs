// SPDX-License-Identifier: MIT
// The automaton pane's logic, on the engine's own automaton and walks: a
// state and its transitions in words (src/automaton-tables.js), what a
// walk did in sentences, and which walk the pane shows (src/walk-shown.js):
// a walk asked for later is never replaced by one asked for earlier, and
// F7 moves through the walk shown, also when pressed before it came.
import {test} from "node:test";
import assert from "node:assert/strict";
import {stateInWords, walkInWords, subSteps} from "../page/src/automaton-tables.js";
import {createWalkShown} from "../page/src/walk-shown.js";
import {bytes, automaton, walk} from "./engine.mjs";
import {settle} from "./clock.mjs";
// The ranks of the block comment, word and number rules, from the
// program's rule file, and of a keyword phrase.
import {BLOCK_COMMENT, WORD, NUMBER} from "rule-table";
import {phraseRank} from "./ranks.mjs";

const text = (input) => (from, to) => `<${Buffer.from(input.subarray(from, to)).toString("latin1")}>`;

test("a state and its transitions, in words", async () => {
  const a = await automaton();
  // The state that a walk from byte 0 of `input` enters after `n` bytes.
  const after = async (input, n) => (n ? (await walk(bytes(input), 0)).states[n - 1] : a.start);
  const moves = (list) => `. Its transitions:</p><ul class="moves">${list.map(([to, label]) =>
    `<li data-to="${to}"><code>${label}</code> → state ${to}</li>`).join("")}</ul>`;
  const number = await after("1", 1), twoDigits = await after("12", 2), phrase = await after("IM IN YR x", 8);
  // [state, what is said of it]
  const cases = [
    // One transition: it is listed, and the state does not jam on every byte.
    [number, `<p><strong>State ${number}</strong>, accepting: rule ${NUMBER}, number${moves([[twoDigits, "[0-9]"]])}`],
    [phrase, `<p><strong>State ${phrase}</strong>, accepting: rule ${phraseRank("IM IN YR")}, IM IN YR. No byte ` +
      "leads on from it: the automaton jams there on every byte.</p>"],
  ];
  for (const [state, said] of cases) assert.equal(stateInWords(a, state), said, `state ${state}`);
  const start = stateInWords(a, a.start);
  assert.match(start, new RegExp(`^<p><strong>State ${a.start}</strong>, accepting no rule, the start state\\. ` +
    "Its transitions:</p><ul class=\"moves\">"));
  // One line for each state that the start state leads to (class 0 is
  // flex's end of its buffer, which no byte of the input reaches).
  assert.equal([...start.matchAll(/<li /g)].length, new Set(a.next[a.start].slice(1).filter((n) => n > 0)).size);
  assert.match(start, /<code>any other<\/code> → state \d+<\/li><\/ul>$/);
});

test("what a walk did, in sentences", async () => {
  const a = await automaton();
  // [input, the sentence, given the walk's states]
  const cases = [
    ["IM IN YR x", (s) => `The automaton read 9 bytes: after <IM IN YR> it was in state ${s[7]}, which accepts rule ` +
      `${phraseRank("IM IN YR")}; no byte has a transition from there, so the match is complete at its last byte, ` +
      "yet flex's full-table loop read the next byte, a space, to find that out; it backs up 0 bytes and rule " +
      `${phraseRank("IM IN YR")} wins.`],
    ["SUM O1", (s) => `The automaton read 6 bytes: after <SUM> it was in state ${s[2]}, which accepts rule ${WORD}, and ` +
      `flex remembered it; it read on 2 bytes to state ${s[4]}, which accepts nothing, where <code>1</code> has no ` +
      `transition, so flex backs up 2 bytes to the last accepting state, and rule ${WORD} wins with 3 bytes.`],
    ["OBTW x", (s) => `The automaton read 6 bytes: after <OBTW> it was in state ${s[3]}, which accepts rule ${WORD}, and ` +
      `flex remembered it; it read on 2 bytes to state ${s[5]}, which accepts nothing, where the input ends, so ` +
      `flex backs up 2 bytes to the last accepting state, and rule ${WORD} wins with 4 bytes.`],
    ["OBTW \0\nTLDR\n", (s) => `The automaton read 12 bytes: after <OBTW \0\nTLDR\n> it was in state ${s[11]}, ` +
      `which accepts rule ${BLOCK_COMMENT}; the input ends there, so flex backs up 0 bytes and rule ${BLOCK_COMMENT} ` +
      "wins. A NUL byte goes into the automaton as another byte that no rule names, of class 1."],
    ["x\0", (s) => `The automaton read 2 bytes: after <x> it was in state ${s[0]}, which accepts rule ${WORD}; a NUL ` +
      `byte has no transition from there, so flex backs up 0 bytes and rule ${WORD} wins. A NUL byte goes into the ` +
      "automaton as another byte that no rule names, of class 1."],
  ];
  for (const [program, said] of cases) {
    const input = bytes(program), w = await walk(input, 0);
    assert.equal(walkInWords(a, w, input, text(input)), said(w.states), JSON.stringify(program));
  }
});

// Walks that come when the test says: walks[i] is the i-th asked for.
function setUp() {
  const walks = [], drawn = [];
  const shown = createWalkShown({
    tables: () => Promise.resolve("tables"),
    walk: (input, start) => new Promise((resolve) => walks.push({start, come: resolve})),
    render: (now) => drawn.push([now.walk.start, now.k]),
  });
  return {shown, walks, drawn};
}
const aWalk = (start, count) => ({start, count});

test("a walk asked for later is never replaced by one asked for earlier", async () => {
  // [the order in which the two walks come, what is drawn]
  for (const [order, expected] of [[[0, 1], [[10, null]]], [[1, 0], [[10, null]]]]) {
    const {shown, walks, drawn} = setUp();
    const first = shown.show("input", {start: 0}, false), second = shown.show("input", {start: 10}, false);
    for (const i of order) walks[i].come(aWalk(walks[i].start, 3));
    await Promise.all([first, second]);
    assert.deepEqual(drawn, expected, `coming in the order ${order}`);
  }
  // A clear drops the walk on its way.
  const {shown, walks, drawn} = setUp();
  const asked = shown.show("input", {start: 4}, true);
  shown.clear();
  walks[0].come(aWalk(4, 3));
  await asked;
  assert.deepEqual(drawn, []);
  assert.equal(shown.now(), null);
  assert.equal(shown.subStep(1), false, "no walk: F7 is not taken");
});

test("F7 moves through the walk shown, one sub-step at a time, also when pressed before it came", async () => {
  const {shown, walks, drawn} = setUp();
  const asked = shown.show("input", {start: 2}, true);
  walks[0].come(aWalk(2, 2));  // sub-steps: 0 the start, 1 and 2 its bytes, 3 the stop, 4 the back-up
  await asked;
  assert.equal(subSteps(aWalk(2, 2)), 5);
  // [the key (1: F7, -1: Shift+F7), the sub-step drawn (undefined: none)]
  const keys = [[1, 1], [1, 2], [1, 3], [1, 4], [1, undefined], [-1, 3], [-1, 2], [-1, 1], [-1, 0], [-1, undefined]];
  for (const [delta, k] of keys) {
    const before = drawn.length;
    assert.equal(shown.subStep(delta), true);
    assert.deepEqual(drawn.slice(before), k === undefined ? [] : [[2, k]], `${delta} after ${drawn.at(-1)}`);
  }
  // Shift+F7 first goes to the last sub-step.
  const again = setUp();
  const next = again.shown.show("input", {start: 7}, true);
  again.walks[0].come(aWalk(7, 2));
  await next;
  again.shown.subStep(-1);
  assert.deepEqual(again.drawn, [[7, null], [7, 4]]);
  // Keys pressed while the next step's walk is on its way: taken, and
  // played once it is there.
  const later = again.shown.show("input", {start: 9}, true);
  assert.equal(again.shown.subStep(1), true);
  assert.equal(again.shown.subStep(1), true);
  await settle();
  assert.deepEqual(again.drawn.slice(2), []);
  again.walks[1].come(aWalk(9, 2));
  await later;
  assert.deepEqual(again.drawn.slice(2), [[9, null], [9, 1], [9, 2]]);
  // Not stepping: F7 is not taken.
  const still = setUp();
  const plain = still.shown.show("input", {start: 0}, false);
  still.walks[0].come(aWalk(0, 2));
  await plain;
  assert.equal(still.shown.subStep(1), false);
  assert.deepEqual(still.drawn, [[0, null]]);
});
