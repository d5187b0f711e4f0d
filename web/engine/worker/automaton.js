// SPDX-License-Identifier: MIT
// The deterministic automaton that flex builds from the teaching table's 37
// rules (full tables with equivalence classes; web/engine/automaton.cmake
// writes its rule file from rules.l), and the walk that its scanner makes
// through it. Shapes: see automaton() and walk() in web/page/src/scanner.js.
// {op: "automaton", build} asks for a build's automaton, out: {automaton};
// {op: "walk", input, start, build} for its walk from byte `start`, out:
// {walk}.
import {inMemory} from "./memory.js";

const builds = {teaching: 0, textbook: 1};
const tablesOf = new Map();

// The tables of a build's automaton, read once from the module.
function tables(module, build) {
  if (tablesOf.has(build)) return tablesOf.get(build);
  const h = module._lolex_automaton_tables(builds[build]) >> 2;
  const [rows, width, start, ranks, nextAt, classesAt, acceptAt] = module.HEAP32.subarray(h, h + 7);
  const flat = module.HEAP32.slice(nextAt >> 2, (nextAt >> 2) + rows * width);
  const byteClass = module.HEAP32.slice(classesAt >> 2, (classesAt >> 2) + 256);
  // flex's own numbers beyond the ranks (its default rule, the end of its
  // buffer) accept no rule of the table.
  const accept = Array.from(module.HEAP32.subarray(acceptAt >> 2, (acceptAt >> 2) + rows),
                            (rule) => (rule <= ranks ? rule : 0));
  const next = Array.from({length: rows}, (_, s) => Array.from(flat.subarray(s * width, (s + 1) * width)));
  const classes = Array.from({length: width}, () => []);
  for (let byte = 0; byte < 256; byte++) {
    const ranges = classes[byteClass[byte]], last = ranges[ranges.length - 1];
    if (last && last[1] === byte - 1) last[1] = byte; else ranges.push([byte, byte]);
  }
  const t = {automaton: {states: rows - 1, start, classes, next, accept}, byteClass, accept};
  tablesOf.set(build, t);
  return t;
}

// How many steps a long walk gives as objects at its start, and as many at
// its end; `states` has them all.
const FOLD_EDGE = 256;
const STAND_IN = 0x01;  // a NUL byte is read as this byte, as the teaching table reads it

// The walk from `start` of the input at `at` in the module's memory, as
// lolex_automaton_walk gives it: [count, stop, jammed, stop state, last
// state, last end, rank, where the states stand].
export function walkIn(module, at, size, start, build) {
  const h = module._lolex_automaton_walk(builds[build], at, size, start) >> 2;
  return module.HEAP32.subarray(h, h + 8);
}

// Whether the teaching table's automaton, walking from `start` of the
// input at `at`, ends its match in a state with no transition on any byte
// (a NUL byte goes in as STAND_IN).
export function completeAtEnd(module, at, size, start) {
  const t = tables(module, "teaching"), row = t.automaton.next[walkIn(module, at, size, start, "teaching")[4]];
  return !t.byteClass.some((c, byte) => byte !== 0 && row[c] > 0);
}

export function walk(module, input, start, build) {
  if (!(Number.isInteger(start) && start >= 0 && start < input.length)) return null;
  const t = tables(module, build);
  return inMemory(module, input, (at) => {
    const [count, stop, jammed, stopState, lastState, lastEnd, rank, statesAt] =
      walkIn(module, at, input.length, start, build);
    const states = module.HEAP16.slice(statesAt >> 1, (statesAt >> 1) + count);
    const step = (i) => {
      const offset = start + i, byte = input[offset];
      return {offset, byte, class: t.byteClass[byte === 0 ? STAND_IN : byte], state: states[i],
              accept: t.accept[states[i]], standIn: byte === 0};
    };
    const shown = count <= 2 * FOLD_EDGE ? [...Array(count).keys()]
      : [...Array(FOLD_EDGE).keys(), ...Array.from({length: FOLD_EDGE}, (_, i) => count - FOLD_EDGE + i)];
    const stopped = {offset: stop, reason: jammed ? "jam" : "end", state: stopState};
    if (jammed) {
      const byte = input[stop];
      Object.assign(stopped, {byte, class: t.byteClass[byte === 0 ? STAND_IN : byte], standIn: byte === 0});
    }
    return {
      start, length: lastEnd - start, rank, steps: shown.map(step), folded: count - shown.length,
      foldedAfter: count <= 2 * FOLD_EDGE ? -1 : FOLD_EDGE - 1, count, states,
      stop: stopped, last: {state: lastState, offset: lastEnd, rank, step: lastEnd - start - 1},
      backup: stop - lastEnd,
    };
  });
}

// The build a message names, the teaching table's by default.
function buildOf(data) {
  const build = data.build || "teaching";
  if (!(build in builds)) throw new Error(`lolex: no build "${build}"`);
  return build;
}

export const operations = {
  automaton: (module, data) => ({automaton: tables(module, buildOf(data)).automaton}),
  walk(module, data) {
    const w = walk(module, data.input, data.start, buildOf(data));
    return {walk: w, transfer: w ? [w.states.buffer] : []};
  },
};
