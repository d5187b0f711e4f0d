// SPDX-License-Identifier: MIT
// The scan, one match at a time: forward and back from the start of the
// program or from the editor's cursor. Each step asks lolex.explain for one
// match only (a program of any size costs the same per step), marks in the
// program the bytes that the scanner read to decide, and in the narration
// what has been written so far; the rest of the page (main.js) shows the
// match's explanation, its token and report, and the rule table.
//
// Interface:
//   stepMarks: the editor's and the narration's extension for the marks.
//   createStepper(controls, {explain(offset), caret(), length(), show(step), none(offset)})
//     -> {reset(), forward(), back(), fromStart(), fromCaret()}
//     explain(offset) is lolex.explain on the program that the panes show;
//     show(step) gets {answer, number, counted, last} or null (stopped):
//     `number` counts the steps from where stepping began, which is the
//     match's number in the scan when `counted` (stepping began at the
//     start); `last` is true when the scan ends after this match. `controls` holds the buttons
//     (data-step="start", "caret", "back", "forward"). none(offset) is told
//     when stepping from the cursor finds no match there (after `exit`).
import {StateEffect, StateField} from "@codemirror/state";
import {EditorView, Decoration} from "@codemirror/view";
import {EXIT} from "./table.js";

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

export function createStepper(controls, {explain, caret, length, show, none}) {
  let step = null;  // {answer, number, counted, last}
  let queue = Promise.resolve();
  let generation = 0;  // a reset drops the steps asked for before it

  // Steps are taken one after another, however fast the keys come.
  function then(work) {
    const mine = generation;
    queue = queue.then(async () => {
      if (mine !== generation) return;
      const next = await work();
      if (mine !== generation || next === undefined) return;
      step = next;
      show(step);
    }).catch((e) => { console.error(e); });
    return queue;
  }

  async function at(offset, number, counted) {
    if (offset < 0 || offset >= length()) return undefined;
    const answer = await explain(offset);
    if (!answer) return undefined;
    const end = answer.start + answer.length;
    return {answer, number, counted, last: answer.rank === EXIT || end >= length()};
  }

  const api = {
    reset() { generation++; queue = Promise.resolve(); step = null; show(null); },
    fromStart: () => then(() => at(0, 1, true)),
    fromCaret: () => then(async () => {
      const c = caret(), offset = c < length() ? c : c - 1;
      const step = await at(offset, 1, c === 0);
      if (!step && offset >= 0) none(offset);
      return step;
    }),
    forward: () => then(() => {
      if (!step) return at(0, 1, true);
      if (step.last) return undefined;
      return at(step.answer.start + step.answer.length, step.number + 1, step.counted);
    }),
    back: () => then(() => (step && step.answer.start > 0
      ? at(step.answer.start - 1, step.number - 1, step.counted) : undefined)),
  };

  const actions = {start: api.fromStart, caret: api.fromCaret, back: api.back, forward: api.forward};
  for (const button of controls.querySelectorAll("[data-step]"))
    button.addEventListener("click", () => actions[button.dataset.step]());
  // F8 steps forward and Shift+F8 back, wherever the focus is; on the
  // controls, the arrow keys too, and Home starts again.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "F8" || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    (event.shiftKey ? api.back : api.forward)();
  });
  controls.addEventListener("keydown", (event) => {
    const action = {ArrowRight: api.forward, ArrowLeft: api.back, Home: api.fromStart}[event.key];
    if (!action || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    action();
  });
  return api;
}
