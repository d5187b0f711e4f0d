// SPDX-License-Identifier: MIT
// The scan one match at a time (src/stepping.js), on the engine's own
// explanations, with a clock of the test's own: each step's match, its
// number and the scan's total, the last step, stepping back, from the
// cursor, after exit; and Play, which steps on its own to the end, stops
// when told, and shows no step of a run that was stopped.
import {test} from "node:test";
import assert from "node:assert/strict";
import {createStepping, stepInWords} from "../page/src/stepping.js";
import {bytes, scan, explain} from "./engine.mjs";
import {clock, settle, until} from "./clock.mjs";
// The rank of the word rule, from the program's rule file.
import {WORD} from "rule-table";

// Matches: HAI, two blanks, x, the line feed, exit (with what follows).
const program = bytes("HAI  x\nexit more");
const matches = [[0, 3], [3, 1], [4, 1], [5, 1], [6, 1], [7, 4]];

async function setUp(input = program) {
  const {fields} = await scan(input);
  const time = clock(), shown = [], none = [], playing = [];
  let caret = 0;
  const stepping = createStepping({
    explain: (offset) => explain(input, offset), caret: () => caret, length: () => input.length,
    fields: () => fields, speed: () => 250, timers: time,
    show: (step) => shown.push(step && [step.answer.start, step.answer.length, step.number, step.total, step.last]),
    none: (offset) => none.push(offset), playing: (on) => playing.push(on),
  });
  return {stepping, shown, none, playing, time, moveCaret: (to) => { caret = to; }};
}
const step = (i) => [...matches[i], i + 1, matches.length, i === matches.length - 1];

test("each step's match, its number of the scan's total, and the last", async () => {
  const {stepping, shown, none, moveCaret} = await setUp();
  // [the cursor's place, or null, what is done, what is shown then]
  const moves = [
    [null, "forward", [step(0)]], [null, "forward", [step(1)]], [null, "forward", [step(2)]],
    [null, "back", [step(1)]], [null, "back", [step(0)]],
    [null, "back", []],  // before the first: nothing
    [null, "fromStart", [step(0)]],
    ...[1, 2, 3, 4, 5].map((i) => [null, "forward", [step(i)]]),
    [null, "forward", []],  // after the last: nothing
    [null, "back", [step(4)]],
    [2, "fromCaret", [step(0)]],
    [4, "fromCaret", [step(2)]],  // the second blank of the run
    [8, "fromCaret", [step(5)]],  // inside exit
    [6, "fromCaret", [step(4)]],  // the end of a token: the one after it
    [program.length, "fromCaret", []],  // after exit: no match, and that is said
    [null, "reset", [null]],
  ];
  for (const [caret, move, expected] of moves) {
    if (caret !== null) moveCaret(caret);
    const before = shown.length;
    await stepping[move]();
    assert.deepEqual(shown.slice(before), expected, `${move} (cursor ${caret})`);
  }
  assert.deepEqual(none, [program.length - 1]);
  // After a reset, forward starts from the first match again.
  await stepping.forward();
  assert.deepEqual(shown.at(-1), step(0));
});

test("a scan that ends without exit: its last match is the input's last", async () => {
  const {stepping, shown} = await setUp(bytes("a b"));
  for (let i = 0; i < 4; i++) await stepping.forward();
  assert.deepEqual(shown, [[0, 1, 1, 3, false], [1, 1, 2, 3, false], [2, 1, 3, 3, true]]);
});

test("what the panel says of a step", async () => {
  // Line 2 of "HAI  x\nexit more" begins at byte 7.
  const answers = await Promise.all([0, 5, 7].map((offset) => explain(program, offset)));
  // [the step, the line it is on, what is said before the explanation, and after it]
  const cases = [
    [{answer: answers[0], number: 1, total: 6, last: false}, {number: 1, from: 0},
     '<p class="step">Match 1 of 6, at byte 0 (line 1, column 1).</p>', ""],
    [{answer: answers[1], number: 4, total: 6, last: false}, {number: 1, from: 0},
     '<p class="step">Match 4 of 6, at byte 5 (line 1, column 6).</p>', ""],
    [{answer: answers[2], number: 6, total: 6, last: true}, {number: 2, from: 7},
     '<p class="step">Match 6 of 6, at byte 7 (line 2, column 1).</p>',
     '<p class="step">The scan is over: exit ended it, and the narration is complete (60 bytes, prompt line included).</p>'],
    [{answer: {...answers[1], rank: WORD}, number: 4, total: 4, last: true}, {number: 1, from: 0},
     '<p class="step">Match 4 of 4, at byte 5 (line 1, column 6).</p>',
     '<p class="step">The scan is over: the input ends here, and the narration is complete (60 bytes, prompt line ' +
     "included).</p>"],
  ];
  for (const [step, line, before, after] of cases) {
    assert.deepEqual(stepInWords(step, line, 60), {before, after}, `match ${step.number}`);
  }
});

test("Play steps on at its speed to the end of the scan, then stops", async () => {
  const {stepping, shown, playing, time} = await setUp();
  stepping.play();
  await until(() => shown.length === 1, "Play's first step");
  assert.deepEqual(playing, [true]);
  for (let i = 1; i < matches.length; i++) {
    assert.deepEqual(time.pending(), [250], `a step waits for its interval (${i})`);
    time.advance(249);
    await settle();
    assert.equal(shown.length, i, "not before the interval");
    time.advance(1);
    await until(() => shown.length === i + 1, `step ${i + 1}`);
    assert.deepEqual(shown.at(-1), step(i));
  }
  await until(() => playing.length === 2, "the end of Play");
  assert.deepEqual(playing, [true, false], "the scan's end stops Play");
  assert.equal(stepping.isPlaying(), false);
  assert.deepEqual(time.pending(), []);
  // Play at the end starts from the first match again.
  stepping.play();
  await until(() => shown.length === matches.length + 1, "Play again");
  assert.deepEqual(shown.at(-1), step(0));
  // Play pressed again stops it.
  stepping.play();
  assert.deepEqual(playing, [true, false, true, false]);
  time.advance(1000);
  await settle();
  assert.equal(shown.length, matches.length + 1, "no step after it stopped");
});

test("a stopped run of Play shows no step, even one on its way", async () => {
  const {stepping, shown, playing, time} = await setUp();
  stepping.play();
  await until(() => shown.length === 1, "Play's first step");
  time.advance(250);  // the second step is asked for ...
  stepping.stop();    // ... and a key stops Play before it comes
  for (let i = 0; i < 20; i++) await settle();
  assert.deepEqual(shown, [step(0)]);
  assert.deepEqual(playing, [true, false]);
  // Forward goes on from the step shown.
  await stepping.forward();
  assert.deepEqual(shown.at(-1), step(1));
  // A reset while Play runs stops it, and shows nothing.
  stepping.play();
  await until(() => shown.length === 3, "Play from the step shown");
  assert.deepEqual(shown.at(-1), step(2));
  stepping.reset();
  time.advance(1000);
  for (let i = 0; i < 20; i++) await settle();
  assert.deepEqual(shown.slice(3), [null]);
  assert.equal(stepping.isPlaying(), false);
});
