// SPDX-License-Identifier: MIT
// Which walk the automaton pane shows, and its sub-step, with no browser
// in it (tested alone under node, web/test/automaton_pane_test.mjs): a
// walk asked for later takes the place of one asked for earlier, whichever
// comes first, and F7s pressed while a step's walk is on its way move
// through it once it is there.
//
// Interface:
//   createWalkShown({tables(), walk(input, start), render(now)})
//     -> {show(input, answer, stepping), clear(), subStep(delta), now()}
//   tables() and walk() are the pane's (automaton.js); render(now) draws
//   `now`, {input, answer, walk, stepping, k, automaton, began}, the walk
//   shown and its sub-step k (null: none; 0 the start state, then a byte
//   each, the stop and the back-up). show() resolves when the walk is
//   drawn or dropped; subStep() says whether it took the key.
import {subSteps} from "./automaton-tables.js";

export function createWalkShown({tables, walk, render}) {
  let now = null;
  let asked = 0;  // a later show() drops what an earlier one was waiting for
  let waiting = false, early = [];  // a walk asked for and not yet there; F7s pressed meanwhile

  async function show(input, answer, stepping) {
    const mine = ++asked;
    const began = performance.now();
    waiting = true;
    const [automaton, w] = await Promise.all([tables(), walk(input, answer.start)]);
    if (mine !== asked) return;
    waiting = false;
    if (!w) return;
    now = {input, answer, walk: w, stepping, k: null, automaton, began};
    render(now);
    // F7 pressed while the walk was on its way: its bytes, now.
    const keys = early;
    early = [];
    for (const delta of keys) subStep(delta);
  }

  function clear() {
    asked++;
    now = null;
    waiting = false;
    early = [];
  }

  function subStep(delta) {
    if (waiting && now && now.stepping) { early.push(delta); return true; }
    if (!now || !now.stepping) return false;
    const last = subSteps(now.walk) - 1;
    const k = now.k === null ? (delta > 0 ? 1 : last) : Math.max(0, Math.min(last, now.k + delta));
    if (k === now.k) return true;
    now.k = k;
    render(now);
    return true;
  }

  return {show, clear, subStep, now: () => now};
}
