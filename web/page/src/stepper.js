// SPDX-License-Identifier: MIT
// The scan, one match at a time: forward and back from the start of the
// program or from the editor's cursor. Each step asks lolex.explain for one
// match only (a program of any size costs the same per step), marks in the
// program the bytes that the scanner read to decide, and in the narration
// what has been written so far; the rest of the page (main.js) shows the
// match's explanation, its token and report, and the rule table.
//
// Play steps forward on its own, one step each interval of the speed
// chosen, until the scan ends, a key is pressed (any key, which then does
// nothing else), the page is clicked elsewhere or the program changes.
//
// Interface:
//   stepMarks: the editor's and the narration's extension for the marks.
//   createStepper(controls, {explain(offset), caret(), length(), fields(), speed(), show(step), none(offset)})
//     -> {reset(), forward(), back(), fromStart(), fromCaret(), play()}
//     explain(offset) is lolex.explain on the program that the panes show,
//     fields() that scan's tokens (scanner.js); speed() is Play's interval
//     in milliseconds. show(step) gets {answer, number, total, last} or null
//     (stopped): the match is match `number` of the scan's `total`, and
//     `last` is true when the scan ends after it. `controls` holds the
//     buttons (data-step="start", "caret", "back", "forward", "play").
//     none(offset) is told when stepping from the cursor finds no match
//     there (after `exit`).
import {StateEffect, StateField} from "@codemirror/state";
import {EditorView, Decoration} from "@codemirror/view";
import {EXIT} from "./table.js";
import {FIELDS, KINDS} from "./scanner.js";

const BLANK = KINDS.indexOf("dropped blank");

// How many matches of the rule table a scan's tokens hold before byte
// `offset`: a run of blanks is a match for each blank, any other token
// (`exit` with what follows it too) is one.
export function matchesBefore(fields, offset) {
  let n = 0;
  for (let f = 0; f < fields.length && fields[f] < offset; f += FIELDS)
    n += fields[f + 2] === BLANK ? Math.min(fields[f + 1], offset - fields[f]) : 1;
  return n;
}

// A range of a pane given a class: the bytes read to decide in the program,
// the part not yet written in the narration (and, for compare.js, where two
// narrations first differ).
const setRange = StateEffect.define();
export function rangeField(className) {
  const mark = Decoration.mark({class: className});
  return StateField.define({
    create: () => Decoration.none,
    update(value, tr) {
      value = value.map(tr.changes);
      for (const e of tr.effects) {
        if (e.is(setRange) && e.value.className === className)
          value = e.value.from < e.value.to ? Decoration.set([mark.range(e.value.from, e.value.to)]) : Decoration.none;
      }
      return value;
    },
    provide: (field) => EditorView.decorations.from(field),
  });
}
export const stepMarks = {program: rangeField("cm-read"), narration: rangeField("cm-unwritten")};
export function markRange(view, className, from, to) {
  view.dispatch({effects: setRange.of({className, from, to})});
}

export function createStepper(controls, {explain, caret, length, fields, speed, show, none}) {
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
  const playButton = controls.querySelector('[data-step="play"]');
  let playing = false, timer = 0, run = 0;  // a run of Play ends when it stops
  function setPlaying(on) {
    playing = on;
    run++;
    clearTimeout(timer);
    playButton.setAttribute("aria-pressed", String(on));
  }
  // A step of Play is shown only while Play goes on: none after a key.
  async function playOn(move, mine = run) {
    await then(move, () => mine === run);
    if (mine !== run) return;
    if (!step || step.last) setPlaying(false);
    else timer = setTimeout(() => playOn(forward, mine), speed());
  }

  const fromStart = () => at(0, 1);
  const forward = () => {
    if (!step) return at(0, 1);
    if (step.last) return undefined;
    return at(step.answer.start + step.answer.length, step.number + 1);
  };
  const api = {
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
      if (playing) { setPlaying(false); return; }
      setPlaying(true);
      playOn(!step || step.last ? fromStart : forward);
    },
  };

  const actions = {start: api.fromStart, caret: api.fromCaret, back: api.back, forward: api.forward, play: api.play};
  for (const button of controls.querySelectorAll("[data-step]"))
    button.addEventListener("click", () => actions[button.dataset.step]());
  // While Play steps, any key stops it and does nothing else; so does a
  // click anywhere but on Play itself and its speed.
  addEventListener("keydown", (event) => {
    if (!playing) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    setPlaying(false);
  }, true);
  addEventListener("pointerdown", (event) => {
    const t = event.target;
    if (playing && !playButton.contains(t) && !(t.tagName === "SELECT" && controls.contains(t))) setPlaying(false);
  }, true);
  // F8 steps forward and Shift+F8 back, wherever the focus is; on the
  // controls, the arrow keys too, and Home starts again.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "F8" || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    (event.shiftKey ? api.back : api.forward)();
  });
  controls.addEventListener("keydown", (event) => {
    if (event.target.tagName === "SELECT") return;  // Play's speed keeps its keys
    const action = {ArrowRight: api.forward, ArrowLeft: api.back, Home: api.fromStart}[event.key];
    if (!action || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    action();
  });
  return api;
}
