// SPDX-License-Identifier: MIT
// The automaton read for people (page/src/automaton-tables.js), without a
// browser, on a small automaton made by hand: the bytes of a transition in
// words, a state's transitions, the graph of a walk, the strip of a long
// walk folded, and what a walk did in sentences.
import {test} from "node:test";
import assert from "node:assert/strict";
import {bytesInWords, classOfByte, transitionsOf, graphOf, stripCells, walkInWords, subStepInWords, subSteps}
  from "../page/src/automaton-tables.js";
// The ranks of the blank and word rules and of the copied byte's, from the
// program's rule file.
import {BLANK, WORD, COPY} from "rule-table";

const range = (from, to) => Array.from({length: to - from + 1}, (_, i) => from + i);
const code = (c) => c.charCodeAt(0);

// Classes: 1 the letters but I, M and T; 2 I; 3 M; 4 T; 5 space; 6 line
// feed; 7 every other byte. States: 1 the start; 2 a word (the word rule);
// 3 `I` and 5 `IT` (words too); 4 `IM`, which accepts nothing; 6 a blank
// (the blank rule); 7 any other byte (the copied byte's rule); 8 `IM ` (nothing,
// and no way on); 9 a line's body (every byte but a line feed).
const automaton = {
  states: 9, start: 1,
  classes: [[], [[0x41, 0x48], [0x4a, 0x4c], [0x4e, 0x53], [0x55, 0x5a], [0x61, 0x7a]], [[0x49, 0x49]],
            [[0x4d, 0x4d]], [[0x54, 0x54]], [[0x20, 0x20]], [[0x0a, 0x0a]],
            [[0x00, 0x09], [0x0b, 0x1f], [0x21, 0x40], [0x5b, 0x60], [0x7b, 0xff]]],
  next: [
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 2, 3, 2, 2, 6, 7, 7],
    [0, 2, 2, 2, 2, 0, 0, 0],
    [0, 2, 2, 4, 5, 0, 0, 0],
    [0, 2, 2, 2, 2, 8, 0, 0],
    [0, 2, 2, 2, 2, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 9, 9, 9, 9, 9, -1, 9],
  ],
  accept: [0, 0, WORD, WORD, 0, WORD, BLANK, COPY, 0, 0],
};

test("bytes in words", () => {
  const cases = [
    [[0x20], "space"],
    [[0x0a], "\\n"],
    [[0x0d, 0x0a], "\\n, \\r"],
    [[code("A")], "A"],
    [[code("]")], "]"],
    [[code("a"), code("c")], "[ac]"],
    [range(0x30, 0x39), "[0-9]"],
    [[0, 1, 2], "[\\x00-\\x02]"],
    [range(0x41, 0x5a).concat(range(0x61, 0x7a)), "[a-zA-Z]"],
    [range(0x41, 0x5a).concat(range(0x61, 0x7a)).filter((b) => b !== code("M") && b !== code("T")),
     "[a-zA-Z] minus [MT]"],
    [range(0x41, 0x5a).concat(range(0x61, 0x7a), [0x20]).filter((b) => b !== code("q")), "[a-zA-Z] minus q, space"],
    [range(0x41, 0x5a), "[A-Z]"],
    [range(0, 255), "any byte"],
  ];
  for (const [bytes, words] of cases) assert.equal(bytesInWords(bytes), words, JSON.stringify(bytes));
});

test("a state's transitions, a target each, in words", () => {
  const classOf = classOfByte(automaton);
  assert.equal(classOf[code("I")], 2);
  assert.equal(classOf[0xff], 7);
  const cases = [
    // Every byte goes somewhere: the widest is `any other`.
    [1, [[6, "space"], [2, "[a-zA-Z] minus I"], [3, "I"], [7, "any other"]]],
    [3, [[2, "[a-zA-Z] minus [MT]"], [4, "M"], [5, "T"]]],
    [2, [[2, "[a-zA-Z]"]]],
    [4, [[8, "space"], [2, "[a-zA-Z]"]]],
    [8, []],
    // Most bytes go one way and a line feed nowhere.
    [9, [[9, "any byte but \\n"]]],
  ];
  for (const [state, expected] of cases) {
    assert.deepEqual(transitionsOf(automaton, state, classOf).map((t) => [t.to, t.label]), expected, `state ${state}`);
  }
});

// A walk as lolex.walk() gives it, from the bytes read with their
// classes and the states entered.
const walkOf = (start, length, rank, reads, stop) => ({
  start, length, rank, count: reads.length, states: reads.map(([, , state]) => state),
  steps: reads.map(([byte, cls, state], i) => ({offset: start + i, byte: code(byte), class: cls, state,
                                                accept: automaton.accept[state]})),
  stop: {offset: start + reads.length, reason: stop, state: reads[reads.length - 1][2]},
});
// `IT`, then a space that has no transition from state 5.
const it = walkOf(0, 2, WORD, [["I", 2, 3], ["T", 4, 5]], "jam");
// `IM `, then an x: flex backs up to `I`.
const im = walkOf(3, 1, WORD, [["I", 2, 3], ["M", 3, 4], [" ", 5, 8]], "jam");

test("the graph of a walk: its states, their successors, the walk's transitions", () => {
  const dot = graphOf(automaton, {walk: it, at: 1});
  const nodes = [...dot.matchAll(/^ {2}(\d+) \[id="s\d+"[^\n]*$/gm)].map((m) => Number(m[1]));
  assert.deepEqual(nodes, [1, 2, 3, 4, 5, 6, 7], "the walk's states and the states they go to");
  const classOf = (n) => (dot.match(new RegExp(`^ {2}${n} \\[.*class="([^"]*)"`, "m")) || [])[1];
  assert.equal(classOf(5), "accepting walk last");
  assert.equal(classOf(3), "accepting walk now");
  assert.equal(classOf(4), undefined);
  // An accepting state's rule is inside its own node's label, not placed beside it.
  assert.match(dot, new RegExp(`^ {2}5 \\[id="s5", label=<5<BR/><FONT POINT-SIZE="10">${WORD} word</FONT>>, ` +
                               'shape=ellipse, peripheries=2, margin=0, class="accepting walk last"\\];$', "m"));
  assert.doesNotMatch(dot, /xlabel/);
  assert.match(dot, /^ {2}4 \[id="s4", label="4"\];$/m);
  const walked = [...dot.matchAll(/^ {2}(\d+) -> (\d+) \[.*class="walk"/gm)].map((m) => `${m[1]}-${m[2]}`);
  assert.deepEqual(walked, ["1-3", "3-5"]);
  // A state that the walk enters again and again: its loop is the walk's.
  const word = graphOf(automaton, {walk: walkOf(0, 3, WORD, [["a", 1, 2], ["b", 1, 2], ["c", 1, 2]], "jam")});
  assert.deepEqual([...word.matchAll(/^ {2}(\d+) -> (\d+) \[.*class="walk"/gm)].map((m) => `${m[1]}-${m[2]}`),
                   ["1-2", "2-2"]);
  // Transitions from the states it goes to but did not enter are left out.
  assert.doesNotMatch(dot, /^ {2}4 -> /m);
  assert.match(dot, /^ {2}3 -> 2 \[id="e3-2", label="\[a-zA-Z\] minus \[MT\]"\];$/m);
  // A state that leads to more states off the walk than are drawn: those
  // are one box.
  const few = graphOf(automaton, {walk: it, most: 2});
  assert.deepEqual([...few.matchAll(/^ {2}(\d+) \[id=/gm)].map((m) => Number(m[1])), [1, 2, 3, 4, 5]);
  assert.match(few, /^ {2}more1 \[id="more1", .*label="3 more states"\];$/m);
  assert.match(few, /^ {2}1 -> more1 \[/m);
  // The whole automaton: every state, every transition.
  const whole = graphOf(automaton, {whole: true});
  assert.equal([...whole.matchAll(/^ {2}\d+ \[id=/gm)].length, 9);
  assert.match(whole, /^ {2}4 -> 8 \[id="e4-8", label="space"\];$/m);
  assert.match(whole, /^ {2}9 -> 9 \[id="e9-9", label="any byte but \\\\n"\];$/m);
});

test("a long walk's strip keeps its ends and its accepting bytes, and folds the rest", () => {
  // 300 bytes of a line's body (state 9), two of them accepting (state 2).
  const states = Array.from({length: 300}, (_, i) => (i === 100 || i === 200 ? 2 : 9));
  const cells = stripCells(automaton, {start: 10, count: 300, states, length: 201}, {most: 64, ends: 4});
  const shown = cells.map((c) => (c.fold ? `…${c.fold}` : String(c.i)));
  assert.deepEqual(shown, ["0", "1", "2", "3", "…96", "100", "…99", "200", "…95", "296", "297", "298", "299"]);
  assert.deepEqual(cells[4], {fold: 96, from: 14, to: 109});
  assert.equal(cells.find((c) => c.i === 200).last, true);
  assert.equal(cells.filter((c) => c.last).length, 1);
  // A short walk is shown whole.
  assert.deepEqual(stripCells(automaton, it).map((c) => [c.offset, c.state, c.accept, c.last]),
                   [[0, 3, WORD, false], [1, 5, WORD, true]]);
});

test("what the automaton did, in sentences", () => {
  const input = Buffer.from("IT IM x");
  const text = (from, to) => `<${input.subarray(from, to).toString("latin1")}>`;
  assert.equal(walkInWords(automaton, it, input, text),
    `The automaton read 3 bytes: after <IT> it was in state 5, which accepts rule ${WORD}; a space has no ` +
    `transition from there, so flex backs up 0 bytes and rule ${WORD} wins.`);
  assert.equal(walkInWords(automaton, im, input, text),
    `The automaton read 4 bytes: after <I> it was in state 3, which accepts rule ${WORD}, and flex remembered it; it ` +
    "read on 2 bytes to state 8, which accepts nothing, where <code>x</code> has no transition, so flex backs up " +
    `2 bytes to the last accepting state, and rule ${WORD} wins with 1 byte.`);
  // A NUL byte, read as another byte, here where the automaton jams.
  const nul = {...it, stop: {offset: 2, reason: "jam", state: 5, class: 1}};
  assert.match(walkInWords(automaton, nul, Buffer.from("IT\0"), text),
               /^The automaton read 3 bytes: .* a NUL byte has no transition from there, .* A NUL byte goes into the automaton as another byte that no rule names, of class 1\.$/);
  // To the end of the input.
  assert.match(walkInWords(automaton, {...it, stop: {offset: 2, reason: "end", state: 5}}, Buffer.from("IT"), text),
               /; the input ends there, so flex backs up 0/);

  // One byte at a time: the start, each byte, the jam, the back-up.
  const says = Array.from({length: subSteps(im)}, (_, k) => subStepInWords(automaton, im, input, k));
  assert.deepEqual(says, [
    "The automaton starts in state 1 at byte 3.",
    `Byte 3 (the letter <code>I</code>, class 2): from state 1 to state 3, which accepts rule ${WORD} (the word rule): flex ` +
      "remembers it and where the match would end, after 1 byte.",
    "Byte 4 (the letter <code>M</code>, class 3): from state 3 to state 4.",
    "Byte 5 (a space, class 5): from state 4 to state 8.",
    "Byte 6 (the letter <code>x</code>) has no transition from state 8: the automaton jams.",
    `Flex backs up 2 bytes to the last accepting state, state 3, after 1 byte: rule ${WORD} (the word rule) wins.`,
  ]);
  // The byte named apart from its offset: a digit where the automaton jams.
  assert.equal(subStepInWords(automaton, im, Buffer.from("...IM 1"), 4),
               "Byte 6 (the digit <code>1</code>) has no transition from state 8: the automaton jams.");
});
