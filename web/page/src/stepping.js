// SPDX-License-Identifier: MIT
// The scan, one match at a time, with no browser in it (tested alone
// under node, web/test/stepping_test.mjs): which match each step shows,
// its number among the scan's matches and what the panel says of it, and
// Play, which steps forward on its own until the scan ends or it is
// stopped. stepper.js gives it the page's controls and keys.
//
// Interface:
//   createStepping({explain(offset), caret(), length(), fields(), speed(), show(step), none(offset),
//                   playing(on), timers})
//     -> {reset(), forward(), back(), fromStart(), fromCaret(), play(), stop(), isPlaying()}
//     explain(offset) is lolex.explain on the program that the panes show,
//     fields() that scan's tokens (scanner.js); speed() is Play's interval
//     in milliseconds. show(step) gets {answer, number, total, last} or null
//     (stopped): the match is match `number` of the scan's `total`, and
//     `last` is true when the scan ends after it. none(offset) is told when
//     stepping from the cursor finds no match there (after `exit`);
//     playing(on) when Play starts or stops. `timers` has setTimeout and
//     clearTimeout. Each call resolves when its step is shown (or dropped).
//   stepInWords(step, line, narrated) -> {before, after}: what the panel
//     says of a step (HTML) before the match's explanation and after it;
//     `line` is {number, from}, the line where the match begins, and
//     `narrated` the length of the whole narration.
import {EXIT} from "./table.js";
import {matchesBefore} from "./tokens.js";
import {bytes} from "./explain.js";

export function stepInWords({answer, number, total, last}, line, narrated) {
  return {
    before: `<p class="step">Match ${number} of ${total}, at byte ${answer.start} (line ${line.number}, column ` +
      `${answer.start - line.from + 1}).</p>`,
    after: last ? `<p class="step">The scan is over: ${answer.rank === EXIT ? "exit ended it" : "the input ends here"}, ` +
      `and the narration is complete (${bytes(narrated)}, prompt line included).</p>` : "",
  };
}

export function createStepping({explain, caret, length, fields, speed, show, none, playing: told, timers = globalThis}) {
  let step = null;  // {answer, number, total, last}
  let queue = Promise.resolve();
  let generation = 0;  // a reset drops the steps asked for before it
  let totals = {fields: null, total: 0};  // the number of matches of the last scan counted
  const total = () => {
    if (totals.fields !== fields()) totals = {fields: fields(), total: matchesBefore(fields(), length())};
    return totals.total;
  };

  // Steps are taken one after another, however fast the keys come; one
  // is shown if still() holds then.
  function then(work, still = () => true) {
    const mine = generation;
    queue = queue.then(async () => {
      if (mine !== generation || !still()) return;
      const next = await work();
      if (mine !== generation || next === undefined || !still()) return;
      step = next;
      show(step);
    }).catch((e) => { console.error(e); });
    return queue;
  }

  // The match that holds byte `offset`, the `number`th of the scan (or,
  // not given, counted here).
  async function at(offset, number) {
    if (offset < 0 || offset >= length()) return undefined;
    const answer = await explain(offset);
    if (!answer) return undefined;
    const end = answer.start + answer.length;
    number ??= matchesBefore(fields(), answer.start) + 1;
    return {answer, number, total: total(), last: answer.rank === EXIT || end >= length()};
  }

  // Play: a step now, then one each interval until the scan ends.
  let playing = false, timer = 0, run = 0;  // a run of Play ends when it stops
  function setPlaying(on) {
    playing = on;
    run++;
    timers.clearTimeout(timer);
    told(on);
  }
  // A step of Play is shown only while Play goes on: none after a key.
  async function playOn(move, mine = run) {
    await then(move, () => mine === run);
    if (mine !== run) return;
    if (!step || step.last) setPlaying(false);
    else timer = timers.setTimeout(() => playOn(forward, mine), speed());
  }

  const fromStart = () => at(0, 1);
  const forward = () => {
    if (!step) return at(0, 1);
    if (step.last) return undefined;
    return at(step.answer.start + step.answer.length, step.number + 1);
  };
  return {
    reset() { setPlaying(false); generation++; queue = Promise.resolve(); step = null; show(null); },
    fromStart: () => then(fromStart),
    fromCaret: () => then(async () => {
      const c = caret(), offset = c < length() ? c : c - 1;
      const step = await at(offset);
      if (!step && offset >= 0) none(offset);
      return step;
    }),
    forward: () => then(forward),
    back: () => then(() => (step && step.answer.start > 0 ? at(step.answer.start - 1, step.number - 1) : undefined)),
    play() {
      if (playing) { setPlaying(false); return queue; }
      setPlaying(true);
      return playOn(!step || step.last ? fromStart : forward);
    },
    stop: () => setPlaying(false),
    isPlaying: () => playing,
  };
}

