// SPDX-License-Identifier: MIT
// The construction of the automaton read for people, with no browser in it
// (web/test/construction_steps_test.mjs): which rules can start with a
// byte; the rules' NFA and the DFA as it stands after a step of the subset
// construction, as Graphviz graphs; each step, and the byte classes, in
// words.
//
// `built` is lolex.construct()'s answer (web/engine/construct/):
// {nfa: {start, states, rules}, dfa: {states, start, classes, next,
// accept, sets}, steps: [{state, set, from, class, accept, accepting}]};
// `table` the table it was built from ({rules: [{pattern}, ...]}).
//
// A position in the construction is 0 to steps.length: position k < the
// number of steps shows step k, the new state made then; the last position
// shows the finished DFA. The construction works on the states in the
// order made, each on its classes in order, so at step k the transitions
// known are those of every state before the one step k came from, and
// that state's on the classes up to the one that led to the new state.
import {bytesInWords, dotString} from "./automaton-tables.js";
import {escapeHtml} from "./explain.js";

// The bytes of byte ranges [[first, last], ...].
export function bytesOfRanges(ranges) {
  const bytes = [];
  for (const [first, last] of ranges) for (let b = first; b <= last; b++) bytes.push(b);
  return bytes;
}

// The NFA states reached from `from` without reading a byte, `from`
// included.
function closure(nfa, from) {
  const seen = new Set(from), stack = [...from];
  while (stack.length) {
    for (const t of nfa.states[stack.pop()].epsilon) if (!seen.has(t)) { seen.add(t); stack.push(t); }
  }
  return seen;
}

// The ranks of the rules (of the NFA of every rule) whose pattern can
// start with `byte`.
export function rulesStartingWith(nfa, byte) {
  return nfa.rules.filter((rule) => [...closure(nfa, [rule.start])].some((s) => {
    const bytes = nfa.states[s].bytes;
    return bytes && bytes.some(([first, last]) => first <= byte && byte <= last);
  })).map((rule) => rule.rank);
}

// A rule as a sentence names it: `rule 14 (OIC)`.
export function ruleName(table, rank) {
  const rule = table.rules[rank - 1];
  return `rule ${rank} (${rule ? rule.pattern : "?"})`;
}

// A set of NFA states as written: {0, 4, 9}.
export const setInWords = (set) => `{${set.join(", ")}}`;

// A label for a set in a state's circle, at most `most` of its states.
function shortSet(set, most = 6) {
  return setInWords(set.length > most ? [...set.slice(0, most), "…"] : set);
}

// The bytes of class `c` of the DFA, in words.
export function classInWords(dfa, c) {
  return bytesInWords(bytesOfRanges(dfa.classes[c]));
}

// The byte classes of the DFA, each in words, in the order of their first
// byte.
export function classesInWords(dfa) {
  return dfa.classes.map((_, c) => classInWords(dfa, c));
}

// Step k (0 <= k < steps.length) in words.
export function stepInWords(built, table, k) {
  const {dfa, steps} = built;
  const step = steps[k];
  const set = setInWords(step.set);
  const made = step.from === null
    ? `Step ${k + 1}: the start state, ${step.state}, is the set ${set}: the NFA states that the start reaches without reading a byte.`
    : `Step ${k + 1}: from state ${step.from}, the bytes ${classInWords(dfa, step.class)} lead to the NFA states ${set}, ` +
      `a set not seen before: it is the new state ${step.state}.`;
  let accepts;
  if (!step.accepting.length) {
    accepts = "None of its NFA states accepts, so it accepts no rule.";
  } else if (step.accepting.length === 1) {
    accepts = `One of its NFA states accepts ${ruleName(table, step.accept)}, so it accepts that rule.`;
  } else {
    accepts = `Its NFA states accept the rules ${step.accepting.join(", ")}; it accepts the best rank, ` +
      `${ruleName(table, step.accept)}.`;
  }
  return `${made} ${accepts}`;
}

// What the last position says.
export function doneInWords(built) {
  const {dfa} = built;
  return `Done: no state leads to a set not seen before. The DFA has ${dfa.states} state${dfa.states === 1 ? "" : "s"} ` +
    `and ${dfa.classes.length} byte class${dfa.classes.length === 1 ? "" : "es"}.`;
}

// What position k says.
export function positionInWords(built, table, k) {
  return k < built.steps.length ? stepInWords(built, table, k) : doneInWords(built);
}

// The transitions known at position k: [{from, class, to}], the states
// made so far, and the state that position k marks (-1: none).
export function knownAt(built, k) {
  const {dfa, steps} = built;
  const done = k >= steps.length;
  const step = done ? null : steps[k];
  const made = done ? dfa.states : step.state;
  const edges = [];
  for (let from = 1; from <= made; from++) {
    const row = dfa.next[from] || [];
    for (let c = 0; c < row.length; c++) {
      const to = row[c];
      if (!to) continue;
      const known = done || (step.from !== null && (from < step.from || (from === step.from && c <= step.class)));
      if (known) edges.push({from, class: c, to});
    }
  }
  return {edges, made, now: done ? -1 : step.state};
}

// The DFA as it stands at position k, as a Graphviz graph: each state (id
// `s` and its number) with its set and the rule it accepts; the new state
// has the class `now`. Of a DFA made of more than `most` states, the
// `most` made last (with the start state and the one the step came from).
export function dfaGraph(built, table, k, {most = 40} = {}) {
  const {dfa, steps} = built;
  const {edges, made, now} = knownAt(built, k);
  let drawn = Array.from({length: made}, (_, i) => i + 1);
  if (made > most) {
    const keep = new Set(drawn.slice(made - most));
    keep.add(dfa.start);
    if (now > 0 && steps[k].from) keep.add(steps[k].from);
    drawn = [...keep].sort((a, b) => a - b);
  }
  const shown = new Set(drawn);
  // One edge for each pair of states, labelled with all the bytes it takes.
  const pairs = new Map();
  for (const e of edges) {
    if (!shown.has(e.from) || !shown.has(e.to)) continue;
    const key = `${e.from}-${e.to}`;
    if (!pairs.has(key)) pairs.set(key, {from: e.from, to: e.to, bytes: []});
    pairs.get(key).bytes.push(...bytesOfRanges(dfa.classes[e.class]));
  }
  const lines = [
    "digraph dfa {",
    '  rankdir=LR; bgcolor="transparent"; nodesep=0.12; ranksep=0.3;',
    '  node [shape=circle, fontname="DejaVu Sans", fontsize=11, margin=0.02, width=0.3];',
    '  edge [fontname="DejaVu Sans Mono", fontsize=10, arrowsize=0.6];',
    `  entry [shape=point, width=0.05, id="entry"]; entry -> ${dfa.start} [id="entry-edge"];`,
  ];
  for (const state of drawn) {
    const rank = dfa.accept[state];
    const classes = [rank ? "accepting" : "", state === now ? "now" : ""].filter(Boolean).join(" ");
    const under = escapeHtml(shortSet(dfa.sets[state])) + (rank ? `<BR/>${escapeHtml(ruleName(table, rank))}` : "");
    lines.push(`  ${state} [id="s${state}", label=<${state}<BR/><FONT POINT-SIZE="9">${under}</FONT>>, ` +
      `shape=${rank ? "ellipse, peripheries=2" : "ellipse"}, margin=0${classes ? `, class="${classes}"` : ""}];`);
  }
  for (const p of pairs.values()) {
    lines.push(`  ${p.from} -> ${p.to} [id="e${p.from}-${p.to}", label=${dotString(bytesInWords(p.bytes.sort((a, b) => a - b)))}];`);
  }
  lines.push("}");
  return lines.join("\n");
}

// The NFA of the rules built, as a Graphviz graph: each rule's states in a
// box of their own, named with its rank, under one start state (state 0);
// each state's id is `n` and its number; an accepting state says the
// rank it accepts. A move without reading is labelled ε.
export function nfaGraph(built, table) {
  const {nfa} = built;
  const lines = [
    "digraph nfa {",
    '  rankdir=LR; bgcolor="transparent"; nodesep=0.1; ranksep=0.25;',
    '  node [shape=circle, fontname="DejaVu Sans", fontsize=10, margin=0.01, width=0.25];',
    '  edge [fontname="DejaVu Sans Mono", fontsize=9, arrowsize=0.5];',
    `  entry [shape=point, width=0.05, id="entry-nfa"]; entry -> ${nfa.start};`,
    `  ${nfa.start} [id="n${nfa.start}"];`,
  ];
  const byRule = new Map();
  nfa.states.forEach((s, i) => {
    if (i === nfa.start) return;
    if (!byRule.has(s.rule)) byRule.set(s.rule, []);
    byRule.get(s.rule).push(i);
  });
  for (const [rank, states] of byRule) {
    lines.push(`  subgraph cluster_${rank} {`, `    label=${dotString(`${ruleName(table, rank)}, rank ${rank}`)}; ` +
      'fontname="DejaVu Sans"; fontsize=10; style="rounded,dashed";');
    for (const i of states) {
      const accept = nfa.states[i].accept;
      lines.push(`    ${i} [id="n${i}"${accept ? `, label=<${i}<BR/><FONT POINT-SIZE="8">rank ${accept}</FONT>>, ` +
        "shape=ellipse, peripheries=2, margin=0" : ""}];`);
    }
    lines.push("  }");
  }
  nfa.states.forEach((s, i) => {
    if (s.bytes) lines.push(`  ${i} -> ${s.to} [label=${dotString(bytesInWords(bytesOfRanges(s.bytes)))}];`);
    for (const t of s.epsilon) lines.push(`  ${i} -> ${t} [label="ε", style=dashed];`);
  });
  lines.push("}");
  return lines.join("\n");
}
