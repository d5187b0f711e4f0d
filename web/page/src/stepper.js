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
//     as stepping.js says (its logic, with no browser in it); `controls`
//     holds the buttons (data-step="start", "caret", "back", "forward",
//     "play").
import {StateEffect, StateField} from "@codemirror/state";
import {EditorView, Decoration} from "@codemirror/view";
import {createStepping} from "./stepping.js";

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

export function createStepper(controls, options) {
  const playButton = controls.querySelector('[data-step="play"]');
  const api = createStepping({...options, playing: (on) => playButton.setAttribute("aria-pressed", String(on))});

  const actions = {start: api.fromStart, caret: api.fromCaret, back: api.back, forward: api.forward, play: api.play};
  for (const button of controls.querySelectorAll("[data-step]"))
    button.addEventListener("click", () => actions[button.dataset.step]());
  // While Play steps, any key stops it and does nothing else; so does a
  // click anywhere but on Play itself and its speed.
  addEventListener("keydown", (event) => {
    if (!api.isPlaying()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    api.stop();
  }, true);
  addEventListener("pointerdown", (event) => {
    const t = event.target;
    if (api.isPlaying() && !playButton.contains(t) && !(t.tagName === "SELECT" && controls.contains(t))) api.stop();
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
