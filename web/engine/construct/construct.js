// SPDX-License-Identifier: MIT
// The page's own construction of a rule table's automaton, step by step, as
// a compilers course teaches it and as flex makes it: each pattern read
// (pattern.js), its NFA by Thompson's construction and the rules joined
// with their ranks (nfa.js), the byte classes and the subset construction
// (dfa.js); and the scan with the DFA (scan.js).
//
// A table is {definitions: [[name, pattern], ...], rules: [{pattern, kind,
// text}, ...]}, the rules in rank order (rank 1 first), each pattern in
// flex's syntax.
import {parseRules, thompson, TooLarge} from "./nfa.js";
import {byteClasses, subsetConstruction} from "./dfa.js";
import {compiled, tokensOf} from "./scan.js";
import {PatternError} from "./pattern.js";

export {PatternError} from "./pattern.js";
export {STATE_LIMIT, SET_LIMIT, TIME_LIMIT_MS} from "./dfa.js";
export {NFA_STATE_LIMIT} from "./nfa.js";

// The kinds of what a rule reports (the names of src/kinds.hpp); a rule
// of the kind "exit" ends the scan.
export const ENDS_SCAN = "exit";

function checkTable(table) {
  if (!table || !Array.isArray(table.definitions) || !Array.isArray(table.rules) || table.rules.length === 0) {
    throw new TypeError("lolex: a table is {definitions: [[name, pattern], ...], rules: [{pattern, kind, text}, ...]}, with a rule at least");
  }
  table.rules.forEach((rule, k) => {
    if (!rule || typeof rule.pattern !== "string") throw new TypeError(`lolex: rule ${k + 1} has no pattern`);
  });
}

// {nfa, dfa, steps, stopped, classOf}; or {error: {message, rank,
// definition, index, pattern}} for a pattern that cannot be read, or
// {error: {message}} where the NFA passes its bound. With `only`, a list
// of ranks, the automaton of those rules alone, each keeping its rank
// (every pattern is read all the same). `bounds` are dfa.js's.
export function construct(table, {only, ...bounds} = {}) {
  checkTable(table);
  if (only !== undefined && !(Array.isArray(only) && only.length > 0 &&
                              only.every((r) => Number.isInteger(r) && r >= 1 && r <= table.rules.length))) {
    throw new TypeError(`lolex: only must list ranks of the table's rules, 1 to ${table.rules.length}`);
  }
  let nfa;
  try {
    const trees = parseRules(table);
    nfa = thompson(trees, only && [...new Set(only)]);
  } catch (e) {
    if (e instanceof PatternError) {
      return {error: {message: `Rule ${e.rank ?? "?"}: ${e.message}`, rank: e.rank ?? null, definition: e.definition,
                      index: e.index, pattern: e.pattern, what: e.what}};
    }
    if (e instanceof TooLarge) return {error: {message: e.message}};
    throw e;
  }
  const classes = byteClasses(nfa);
  const {dfa, steps, stopped} = subsetConstruction(nfa, classes, bounds);
  return {nfa, dfa, steps, stopped, classOf: classes.classOf};
}

// A scanner for a table: scan(input) gives its tokens as construct.js's
// tokensOf does, or throws an Error saying why the table cannot scan.
export function scannerOf(table, bounds = {}) {
  const built = construct(table, bounds);
  if (built.error) throw new Error(built.error.message);
  if (built.stopped) throw new Error(built.stopped.message);
  const machine = compiled(built.dfa, built.classOf);
  const ending = new Set();
  table.rules.forEach((rule, k) => { if (rule.kind === ENDS_SCAN) ending.add(k + 1); });
  return {built, scan: (input) => tokensOf(machine, input, table.rules.length, ending)};
}
