// SPDX-License-Identifier: MIT
// Scanning with a DFA of dfa.js as flex's scanner does: from each match's
// start, walk the automaton one byte at a time (8-bit bytes, a byte's class
// then next[state][class]) while there is a transition, remember the last
// state that accepts a rule, and back up to it: the longest match, and
// between rules of the same length the lowest rank, which that state
// already accepts. Where no rule matches a byte, flex's default rule copies
// it: its rank is one more than the table's last. A rule of the kind
// "exit" ends the scan after its match.

// The DFA in flat arrays, for the walk.
export function compiled(dfa, classOf) {
  const width = dfa.classes.length;
  const next = new Int32Array((dfa.states + 1) * width);
  dfa.next.forEach((row, s) => { if (row) next.set(row, s * width); });
  return {width, next, classOf, accept: Int32Array.from(dfa.accept), start: dfa.start};
}

// The longest match from `start`: [length, rank], length 0 where no rule
// matches a byte there.
export function matchAt(machine, input, start) {
  const {width, next, classOf, accept} = machine;
  let state = machine.start, length = 0, rank = 0;
  for (let at = start; at < input.length; at++) {
    state = next[state * width + classOf[input[at]]];
    if (state === 0) break;
    if (accept[state]) { length = at + 1 - start; rank = accept[state]; }
  }
  return [length, rank];
}

// The tokens of `input`: an Int32Array of [start, length, rank] for each,
// in order. `ranks` is how many rules the table has, `ending` the set of
// ranks whose rules end the scan.
export function tokensOf(machine, input, ranks, ending) {
  let out = new Int32Array(3 * 1024), n = 0;
  for (let at = 0; at < input.length;) {
    let [length, rank] = matchAt(machine, input, at);
    if (length === 0) { length = 1; rank = ranks + 1; }
    if (n + 3 > out.length) { const more = new Int32Array(out.length * 2); more.set(out); out = more; }
    out[n++] = at; out[n++] = length; out[n++] = rank;
    at += length;
    if (ending.has(rank)) break;
  }
  return out.slice(0, n);
}
