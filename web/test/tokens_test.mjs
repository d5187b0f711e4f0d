// SPDX-License-Identifier: MIT
// Which token a position points at (src/tokens.js), on the engine's own
// tokens: the byte under the mouse, the cursor in either pane (at a
// token's end, the token before it), and the match that a byte is in.
import {test} from "node:test";
import assert from "node:assert/strict";
import {tokenIndexAt, caretToken, caretByte, matchAt, matchesBefore, tokenAt, joined} from "../page/src/tokens.js";
import {bytes, scan} from "./engine.mjs";

test("the token at a byte and at a cursor, in the program and in the narration", async () => {
  // Tokens: HAI [0,3), the blank [3,4), x [4,5), the line feed [5,6); in
  // the narration (after the prompt line's 15 bytes) HAI's report
  // [15,30), the blank's empty one at 30, x's [30,47), the line feed's
  // [47,48).
  const {fields, output} = await scan(bytes("HAI x\n"));
  assert.deepEqual([0, 1, 2, 3].map((i) => [tokenAt(fields, i).start, tokenAt(fields, i).report.start,
                                           tokenAt(fields, i).report.length]),
                   [[0, 15, 15], [3, 30, 0], [4, 30, 17], [5, 47, 1]]);
  assert.equal(output.length, 48);
  // [side, position, the token at the byte there, at a cursor there]
  const cases = [
    [0, 0, 0, 0], [0, 2, 0, 0],
    [0, 3, 1, 1],     // between two tokens: the one after
    [0, 5, 3, 3],
    [0, 6, -1, 3],    // the end of the text: the token before it
    [3, 14, -1, -1],  // the prompt line is no token's
    [3, 15, 0, 0], [3, 29, 0, 0],
    [3, 30, 2, 2],    // an empty report is never pointed at
    [3, 47, 3, 3],
    [3, 48, -1, 3],
  ];
  for (const [side, pos, at, caret] of cases) {
    assert.equal(tokenIndexAt(fields, side, pos), at, `side ${side}, byte ${pos}`);
    assert.equal(caretToken(fields, side, pos), caret, `side ${side}, cursor at ${pos}`);
  }
  assert.deepEqual([caretByte(fields, 0, 6), caretByte(fields, 0, 3), caretByte(fields, 0, 0)], [5, 3, 0]);
  // Nothing to point at: no tokens.
  assert.equal(caretToken(new Int32Array(0), 0, 0), -1);
});

test("the match that holds a byte, and how many come before it", async () => {
  const {fields} = await scan(bytes("HAI   x exit more"));
  // [offset, the match that holds it]
  const cases = [
    [0, {start: 0, length: 3}], [2, {start: 0, length: 3}],
    [3, {start: 3, length: 1}], [5, {start: 5, length: 1}],  // each blank a match
    [6, {start: 6, length: 1}],
    [8, {start: 8, length: 4}], [11, {start: 8, length: 4}],  // exit is its four letters
    [12, null], [16, null], [17, null],  // after exit: no match
  ];
  for (const [offset, match] of cases) assert.deepEqual(matchAt(fields, offset), match, `byte ${offset}`);
  // [a match's start, or the end, and the matches before it]
  const before = [[0, 0], [3, 1], [4, 2], [5, 3], [6, 4], [7, 5], [8, 6], [17, 7]];
  for (const [offset, n] of before) assert.equal(matchesBefore(fields, offset), n, `before byte ${offset}`);
});

// Tokens sent in parts: one array of them all, the first part's buffer
// grown in place where it is resizable with room enough.
test("tokens sent in parts, joined", () => {
  const resizable = (values, room) => {
    const b = new ArrayBuffer(4 * values.length, {maxByteLength: 4 * room});
    const a = new Int32Array(b);
    a.set(values);
    return a;
  };
  // [first part, the others, whether the first's buffer is kept]
  const cases = [
    [resizable([1, 2], 5), [Int32Array.of(3), Int32Array.of(4, 5)], true],
    [resizable([1, 2], 4), [Int32Array.of(3), Int32Array.of(4, 5)], false],  // no room for the fifth
    [Int32Array.of(1, 2), [Int32Array.of(3, 4, 5)], false],
    [Int32Array.of(1, 2, 3, 4, 5), [], true],
  ];
  for (const [first, more, kept] of cases) {
    const {buffer} = first;
    const all = joined(first, more);
    assert.deepEqual(Array.from(all), [1, 2, 3, 4, 5], `${first.length} and ${more.length} parts`);
    assert.equal(all.buffer === buffer, kept, `${first.length} and ${more.length} parts: the first part's buffer`);
  }
  assert.equal(joined(Int32Array.of(7)).length, 1, "no other parts");
});
