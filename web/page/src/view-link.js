// SPDX-License-Identifier: MIT
// What a link may carry besides the program: the view it was made in, so
// that a lesson opens where the teacher stood. The cursor, the step of the
// scan ("Match 22 of 57") and the byte of the automaton's walk while
// stepping, and what is shown: the automaton, the whole automaton, the
// comparison with the textbook build. With no browser in it (tested under
// node, web/test/view_link_test.mjs): the page's controls come in as hooks.
//
// The fields stand in the fragment before the program (storage.js puts
// the program last), each one optional:
//   at=N     the cursor, at byte N of the program
//   step=N   stepping, at match N of the scan (then the cursor is the match's)
//   byte=K   while stepping, sub-step K of the automaton's walk (0 the start state, then a byte each)
//   view=a,b what is shown, of "automaton", "whole" and "textbook", in any order
//   table=T  the Rules editor's table, edited (table-link.js's field)
//   exercise=a,b an exercise, hiding these (exercise.js's field)
// A field that is not one of these, or not a number where one is asked
// for, or a number past the program (a cursor beyond its end, a match it
// does not have), is left out, with no word: the program opens all the
// same. A table that cannot be read is left out too, with a word
// (`damagedTable`, the reason): the program opens with the real table.
//
// Interface:
//   viewFields(view) -> "at=…&step=…&", the fields of `view` ({at, step, byte, shown, table,
//     exercise}) in a fragment, each followed by "&" ("" for a view of nothing);
//   viewOfFields(fields) -> {at, step, byte, shown, table, exercise, damagedTable}: the view in a
//     fragment's URLSearchParams (null for a number not given or not read, `shown` the list of
//     what is shown, in SHOWN's order; `table`, `exercise` and `damagedTable` only where given);
//   viewInWords(view) -> where a link of `view` opens, as the page's message says it;
//   matchStart(fields, n) -> where match n of a scan's tokens starts, or -1;
//   viewNow(page) -> the view that `page` shows now;
//   carriedNow(page) -> {table, exercise}, each null or what `page` holds: a link to the program alone carries them;
//   showView(view, page) -> resolves when `page` shows `view`, as far as it holds for its program.
//   `page` is {length(), fields(), caret(), step() (the step shown: {number} or null), subStep() (its
//   sub-step, or null), shown(what), show(what) (what: one of SHOWN), moveCaret(offset) (into the
//   editor), stepAt(offset) (steps from the match at byte offset, the editor's cursor put there),
//   walkAt(offset) (resolves once the automaton shows the step's walk from byte offset), stepBytes(delta)
//   (F7 and Shift+F7), table() and useTable(table) (the Rules editor's, null for the real one),
//   exercise() and startExercise(hidden) (null for none), damagedTable(reason)}; controlsOf(document)
//   gives the part of it that the page's controls answer (shown, show, subStep, walkAt).
import {FIELDS, KINDS} from "./tokens.js";
import {tableField, tableOfField, DamagedTable} from "./table-link.js";
import {exerciseField, exerciseOfField} from "./exercise.js";

export const SHOWN = ["automaton", "whole", "textbook"];
const BLANK = KINDS.indexOf("dropped blank");
// The largest number a field may hold: beyond any program the page opens.
const LARGEST = 2 ** 31 - 1;

// A field's number, or null: decimal digits alone, no sign, no spaces.
function number(text) {
  if (typeof text !== "string" || !/^\d{1,10}$/.test(text)) return null;
  const n = Number(text);
  return n <= LARGEST ? n : null;
}

export function viewFields({at = null, step = null, byte = null, shown = [], table = null, exercise = null} = {}) {
  const parts = [];
  if (at !== null) parts.push(`at=${at}`);
  if (step !== null) {
    parts.push(`step=${step}`);
    if (byte !== null) parts.push(`byte=${byte}`);
  }
  const what = SHOWN.filter((w) => shown.includes(w));
  if (what.length) parts.push(`view=${what.join(",")}`);
  if (table) parts.push(`table=${tableField(table)}`);
  if (exercise?.length) parts.push(`exercise=${exerciseField(exercise)}`);
  return parts.map((p) => p + "&").join("");
}

// The fields of `parts` that hold something: a view of the program alone
// has none of the table's and the exercise's.
const carried = (parts) => Object.fromEntries(Object.entries(parts).filter(([, v]) => v !== null));

export function viewOfFields(fields) {
  const step = number(fields.get("step"));
  const named = (fields.get("view") || "").split(",");
  let table = null, damagedTable = null;
  try {
    if (fields.has("table")) table = tableOfField(fields.get("table"));
  } catch (e) {
    if (!(e instanceof DamagedTable)) throw e;
    damagedTable = e.message;
  }
  return {
    at: number(fields.get("at")),
    step: step === 0 ? null : step,
    byte: step ? number(fields.get("byte")) : null,
    shown: SHOWN.filter((w) => named.includes(w)),
    ...carried({table, exercise: exerciseOfField(fields.get("exercise")), damagedTable}),
  };
}

const NAMES = {automaton: "the automaton", whole: "the whole automaton", textbook: "the comparison with the textbook build"};
const listed = (items) => items.length < 2 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items.at(-1)}`;

export function viewInWords({at, step, byte, shown}) {
  const where = step !== null
    ? `at match ${step.toLocaleString("en")} of the scan` + (byte !== null ? ` (step ${byte} of the automaton's walk)` : "")
    : `with the cursor at byte ${(at ?? 0).toLocaleString("en")}`;
  return shown.length ? `${where}, with ${listed(shown.map((w) => NAMES[w]))} shown` : where;
}

// Where match `n` (1 for the first) of a scan's tokens starts: a run of
// blanks is a match for each blank, any other token one (as
// tokens.js's matchesBefore counts them); -1 past the last.
export function matchStart(fields, n) {
  let before = 0;
  for (let f = 0; f < fields.length; f += FIELDS) {
    const matches = fields[f + 2] === BLANK ? fields[f + 1] : 1;
    if (n - before <= matches) return n > before ? fields[f] + (n - before - 1) : -1;
    before += matches;
  }
  return -1;
}

export function viewNow(page) {
  const step = page.step();
  return {
    at: page.caret(),
    step: step ? step.number : null,
    byte: step ? page.subStep() : null,
    shown: SHOWN.filter((w) => page.shown(w)),
    ...carried(carriedNow(page)),
  };
}

// What a link to the program alone carries of the view: the edited table
// and the exercise.
export const carriedNow = (page) => ({table: page.table?.() ?? null, exercise: page.exercise?.() ?? null});

export async function showView(view, page) {
  if (view.table) page.useTable(view.table);
  if (view.damagedTable) page.damagedTable(view.damagedTable);
  if (view.exercise) page.startExercise(view.exercise);
  for (const what of view.shown) if (!page.shown(what)) page.show(what);
  const start = view.step ? matchStart(page.fields(), view.step) : -1;
  if (start >= 0) {
    await page.stepAt(start);
    if (view.byte !== null) {
      await page.walkAt(start);
      // F7 from no sub-step goes to the first byte; from there, to the one asked for.
      if (page.stepBytes(1)) page.stepBytes(view.byte - 1);
    }
  } else if (view.at !== null && view.at <= page.length()) {
    page.moveCaret(view.at);
  }
}

// What the page's controls say of the view, and how they change it: the
// button *The automaton* (its section hidden or not), *Whole automaton*
// (pressed or not), the switch of the comparison; the automaton's
// sub-step, while stepping, as its section shows it.
export function controlsOf(doc) {
  const $ = (id) => doc.getElementById(id);
  const is = {
    automaton: () => !$("automaton").hidden,
    whole: () => $("whole").getAttribute("aria-pressed") === "true",
    textbook: () => $("textbook").checked,
  };
  const control = {automaton: "show-automaton", whole: "whole", textbook: "textbook"};
  return {
    shown: (what) => is[what](),
    show: (what) => $(control[what]).click(),
    subStep() {
      const {stepping, sub} = $("automaton").dataset;
      return stepping === "true" && sub ? Number(sub) : null;
    },
    walkAt(offset) {
      const section = $("automaton");
      const there = () => section.dataset.stepping === "true" && section.dataset.walk === String(offset);
      if (there()) return Promise.resolve();
      return new Promise((resolve) => {
        const watch = new MutationObserver(() => { if (there()) { watch.disconnect(); resolve(); } });
        watch.observe(section, {attributes: true});
      });
    },
  };
}
