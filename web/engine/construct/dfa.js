// SPDX-License-Identifier: MIT
// From the joined NFA (nfa.js) to one deterministic automaton: the bytes
// that every state of the NFA treats alike become one class, and the
// subset construction makes each state of the DFA the set of NFA states
// that the NFA can be in after the bytes read so far, accepting the
// best-ranked (lowest) rule among its accepting NFA states.
//
// A set holds the NFA states that matter: those that read a byte and those
// that accept (flex's way too). Two sets that differ only in states that
// merely move on without reading behave alike, so they are one DFA state.

// Where the construction stops: the most DFA states, the most NFA states
// in their sets together (the memory they take), and the most time.
export const STATE_LIMIT = 10000;
export const SET_LIMIT = 5000000;
export const TIME_LIMIT_MS = 3000;

// The byte classes of an NFA: bytes that are in the same byte sets of
// every state that reads one. Gives {classOf: Uint16Array(256), classes:
// [[[first, last], ...], ...]}, numbered in the order of their first byte.
export function byteClasses(nfa) {
  const sets = new Map();
  for (const s of nfa.states) if (s.bytes) sets.set(JSON.stringify(s.bytes), s.bytes);
  // Each byte's signature: which of the distinct sets hold it.
  const signature = Array.from({length: 256}, () => []);
  [...sets.values()].forEach((ranges, k) => {
    for (const [first, last] of ranges) for (let b = first; b <= last; b++) signature[b].push(k);
  });
  const numberOf = new Map();
  const classOf = new Uint16Array(256);
  const classes = [];
  for (let b = 0; b < 256; b++) {
    const key = signature[b].join(",");
    if (!numberOf.has(key)) { numberOf.set(key, classes.length); classes.push([]); }
    const c = numberOf.get(key), ranges = classes[c], last = ranges[ranges.length - 1];
    classOf[b] = c;
    if (last && last[1] === b - 1) last[1] = b; else ranges.push([b, b]);
  }
  return {classOf, classes};
}

// For each NFA state that reads a byte, the classes it reads.
function classesRead(nfa, classOf) {
  return nfa.states.map((s) => {
    if (!s.bytes) return null;
    const found = new Set();
    for (const [first, last] of s.bytes) for (let b = first; b <= last; b++) found.add(classOf[b]);
    return [...found].sort((x, y) => x - y);
  });
}

// The epsilon closure of `from`: every state reachable without reading;
// gives the states that matter, sorted.
function closure(nfa, from, seen, mark) {
  const stack = [...from], kept = [];
  for (const s of from) seen[s] = mark;
  while (stack.length) {
    const s = stack.pop(), state = nfa.states[s];
    if (state.bytes || state.accept) kept.push(s);
    for (const t of state.epsilon) {
      if (seen[t] !== mark) { seen[t] = mark; stack.push(t); }
    }
  }
  return kept.sort((x, y) => x - y);
}

// The rule that a set accepts: the lowest rank among its accepting states,
// and all of those ranks.
function acceptOf(nfa, set) {
  const ranks = set.map((s) => nfa.states[s].accept).filter((r) => r > 0).sort((x, y) => x - y);
  return {accept: ranks.length ? ranks[0] : 0, accepting: [...new Set(ranks)]};
}

// The subset construction. Gives {dfa, steps, stopped}:
//   dfa: {states, start, classes, next, accept, sets}: states numbered 1 to
//     `states` (row 0 unused, as flex numbers them), next[state][class] the
//     state entered (0: none), accept[state] the rank it accepts (0: none),
//     sets[state] its NFA states
//   steps: one for each new DFA state, in the order made: {state, set,
//     from, class, accept, accepting}: the state it came from and the class
//     that led there (null for the start state), the ranks of its accepting
//     NFA states, of which `accept` is the lowest
//   stopped: null, or {reason: "states" | "sets" | "time", states, message} where a
//     bound stopped the construction (the DFA so far is then incomplete:
//     the states not yet worked on have no transitions)
export function subsetConstruction(nfa, {classOf, classes}, {stateLimit = STATE_LIMIT, setLimit = SET_LIMIT,
                                                              timeLimitMs = TIME_LIMIT_MS, now = Date.now} = {}) {
  const reads = classesRead(nfa, classOf);
  const seen = new Int32Array(nfa.states.length);
  let mark = 0;
  const numberOf = new Map();
  const sets = [null], next = [null], accept = [0], steps = [];
  const began = now();
  let stopped = null, held = 0;

  function add(set, from, byClass) {
    const key = set.join(",");
    if (numberOf.has(key)) return numberOf.get(key);
    const state = sets.length;
    numberOf.set(key, state);
    sets.push(set);
    held += set.length;
    next.push(new Array(classes.length).fill(0));
    const a = acceptOf(nfa, set);
    accept.push(a.accept);
    steps.push({state, set, from, class: byClass, ...a});
    return state;
  }

  const start = add(closure(nfa, [nfa.start], seen, ++mark), null, null);
  for (let state = start; state < sets.length; state++) {
    if (sets.length - 1 > stateLimit) {
      stopped = {reason: "states", states: sets.length - 1,
                 message: `The construction stopped with ${(sets.length - 1).toLocaleString("en")} states of the DFA, ` +
                          `past its bound of ${stateLimit.toLocaleString("en")}: this table's automaton is larger ` +
                          "than the page builds."};
      break;
    }
    if (held > setLimit) {
      stopped = {reason: "sets", states: sets.length - 1,
                 message: `The construction stopped with ${(sets.length - 1).toLocaleString("en")} states of the DFA, ` +
                          `whose sets hold more than ${setLimit.toLocaleString("en")} NFA states together, its bound: ` +
                          "this table's automaton is larger than the page builds."};
      break;
    }
    if (state % 64 === 0 && now() - began > timeLimitMs) {
      stopped = {reason: "time", states: sets.length - 1,
                 message: `The construction stopped after ${(timeLimitMs / 1000).toLocaleString("en")} s, its bound, ` +
                          `with ${(sets.length - 1).toLocaleString("en")} states of the DFA made.`};
      break;
    }
    // Where each class leads from this state's NFA states.
    const targets = new Map();
    for (const s of sets[state]) {
      const cs = reads[s];
      if (!cs) continue;
      for (const c of cs) {
        if (!targets.has(c)) targets.set(c, []);
        targets.get(c).push(nfa.states[s].to);
      }
    }
    for (const c of [...targets.keys()].sort((x, y) => x - y)) {
      const set = closure(nfa, targets.get(c), seen, ++mark);
      next[state][c] = add(set, state, c);
    }
  }
  const states = sets.length - 1;
  return {
    dfa: {states, start, classes, next: next.slice(0, states + 1), accept: accept.slice(0, states + 1),
          sets: sets.slice(0, states + 1)},
    steps: steps.slice(0, states),
    stopped,
  };
}
