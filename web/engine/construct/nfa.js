// SPDX-License-Identifier: MIT
// Thompson's construction: each rule's pattern becomes a small automaton
// with choices (an NFA), whose states either read one byte of a set and
// go on to one state, or go on without reading to one or two others (an
// epsilon move); the rules are then joined under one start state, each
// rule's last state accepting its rank.
//
// The NFA: {start, states, rules}
//   states[s]: {rule, bytes, to, epsilon, accept}: the rank of the rule
//     whose pattern made the state (0 for the start state that joins them),
//     the byte ranges that it reads and the state it goes to then (null and
//     -1 where it reads none), the states it goes to without reading, and
//     the rank that it accepts (0: none)
//   rules: [{rank, start, end}, ...]: each rule's own start and accepting
//     state, in rank order
import {parsePattern, PatternError} from "./pattern.js";

// The most states that the rules' automata may have together.
export const NFA_STATE_LIMIT = 200000;

export class TooLarge extends Error {
  constructor(message, what) {
    super(message);
    this.name = "TooLarge";
    this.what = what;
  }
}

class Builder {
  constructor() { this.states = []; this.rule = 0; }
  state() {
    if (this.states.length >= NFA_STATE_LIMIT) {
      throw new TooLarge(`The rules' automata have more than ${NFA_STATE_LIMIT.toLocaleString("en")} states: ` +
                         "a repetition makes a copy of what it repeats for each count.", "nfa");
    }
    this.states.push({rule: this.rule, bytes: null, to: -1, epsilon: [], accept: 0});
    return this.states.length - 1;
  }
  move(from, to) { this.states[from].epsilon.push(to); }

  // A fragment {start, end} for a tree of pattern.js: `end` has no moves
  // out of it yet.
  fragment(node) {
    switch (node.type) {
      case "bytes": return this.bytes(node.ranges);
      case "sequence": return this.sequence(node.items);
      case "choice": return this.choice(node.options);
      case "repeat": return this.repeat(node.item, node.min, node.max);
      default: throw new Error(`nfa.js: no node ${node.type}`);
    }
  }

  // s --bytes--> e
  bytes(ranges) {
    const start = this.state(), end = this.state();
    Object.assign(this.states[start], {bytes: ranges, to: end});
    return {start, end};
  }

  // a then b: a's end moves to b's start.
  sequence(items) {
    const parts = items.map((item) => this.fragment(item));
    for (let k = 1; k < parts.length; k++) this.move(parts[k - 1].end, parts[k].start);
    return {start: parts[0].start, end: parts[parts.length - 1].end};
  }

  // A new start moves to each option's start, each option's end to a new end.
  choice(options) {
    const start = this.state();
    const parts = options.map((option) => this.fragment(option));
    const end = this.state();
    for (const p of parts) { this.move(start, p.start); this.move(p.end, end); }
    return {start, end};
  }

  // r* : start -> r and -> end; r's end -> r again and -> end.
  star(item) {
    const start = this.state(), r = this.fragment(item), end = this.state();
    this.move(start, r.start); this.move(start, end);
    this.move(r.end, r.start); this.move(r.end, end);
    return {start, end};
  }

  // r+ : r, then back to r's start or on to a new end.
  plus(item) {
    const r = this.fragment(item), end = this.state();
    this.move(r.end, r.start); this.move(r.end, end);
    return {start: r.start, end};
  }

  // r? : start -> r and -> end.
  optional(item) {
    const start = this.state(), r = this.fragment(item), end = this.state();
    this.move(start, r.start); this.move(start, end); this.move(r.end, end);
    return {start, end};
  }

  // r{min,max}: `min` copies of r, the last of them repeated where there is
  // no most; then max - min copies, each optional, one inside the other.
  repeat(item, min, max) {
    if (min === 0 && max === Infinity) return this.star(item);
    if (min === 0 && max === 1) return this.optional(item);
    const parts = [];
    for (let k = 0; k < min; k++) {
      parts.push(max === Infinity && k === min - 1 ? this.plus(item) : this.fragment(item));
    }
    if (max !== Infinity && max > min) parts.push(this.optionalCopies(item, max - min));
    for (let k = 1; k < parts.length; k++) this.move(parts[k - 1].end, parts[k].start);
    return {start: parts[0].start, end: parts[parts.length - 1].end};
  }

  // (r(r(r)?)?)? for n copies.
  optionalCopies(item, n) {
    const start = this.state(), r = this.fragment(item);
    const end = this.state();
    this.move(start, r.start); this.move(start, end);
    if (n > 1) {
      const rest = this.optionalCopies(item, n - 1);
      this.move(r.end, rest.start); this.move(rest.end, end);
    } else {
      this.move(r.end, end);
    }
    return {start, end};
  }
}

// The definitions of a table as a Map, each name once.
export function definitionMap(definitions) {
  const map = new Map();
  for (const [name, pattern] of definitions) {
    if (!/^[A-Za-z_][A-Za-z0-9_-]*$/.test(name)) throw new PatternError(name, 0, `"${name}" is not a name`);
    if (map.has(name)) throw new PatternError(name, 0, `{${name}} is defined twice`);
    map.set(name, pattern);
  }
  return map;
}

// Each rule's tree, in rank order; a PatternError names the rule's rank.
export function parseRules(table) {
  const definitions = definitionMap(table.definitions);
  return table.rules.map((rule, k) => {
    try {
      return parsePattern(rule.pattern, definitions);
    } catch (e) {
      if (e instanceof PatternError) e.rank = k + 1;
      throw e;
    }
  });
}

// The NFA of the rules' trees (in rank order): state 0 moves to each
// rule's start, in rank order; `ranks`, where given, are the ranks of the
// only rules taken.
export function thompson(trees, ranks = trees.map((_, k) => k + 1)) {
  const b = new Builder();
  const start = b.state();
  const rules = [...ranks].sort((x, y) => x - y).map((rank) => {
    b.rule = rank;
    const f = b.fragment(trees[rank - 1]);
    b.states[f.end].accept = rank;
    b.move(start, f.start);
    return {rank, start: f.start, end: f.end};
  });
  return {start, states: b.states, rules};
}
