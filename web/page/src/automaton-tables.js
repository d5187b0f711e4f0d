// SPDX-License-Identifier: MIT
// The scanner's automaton read for people, with no browser in it (tested
// alone by Web.AutomatonLogic, web/test/automaton_test.mjs):
//   - which bytes take a state where, in words: `[a-zA-Z] minus [MT]`,
//     `space`, `\n`, `any other`;
//   - the states of a walk and their successors, or all of them, as a
//     Graphviz graph;
//   - the strip of a walk, one cell a byte, folded where it is long;
//   - a state and its transitions, as listed under the graph;
//   - what the automaton did, in sentences: over the whole match, and at
//     one byte of it.
//
// The tables are those of lolex.automaton(): {states, start, classes,
// next, accept}, `classes[c]` the byte ranges [from, to] of class c,
// `next[state][class]` the state it goes to (0 or less: none, the
// automaton jams), `accept[state]` the rank of the rule it accepts, or 0.
// A walk is lolex.walk()'s: {start, length, rank, count, states, steps,
// stop: {offset, reason, state}, backup, ...}: `states[i]` is the state
// entered after byte start + i, one for each of the `count` bytes that had
// a transition; `steps` holds {offset, byte, class, state, accept,
// standIn} for some of them (all, or both ends of a long walk); the walk
// ended at `stop`, a byte with no transition ("jam") or the end of the
// input ("end").
import {ruleOf, FIRST_PHRASE} from "./table.js";
import {escapeHtml} from "./explain.js";

// ---- Bytes in words -----------------------------------------------------

const NAMED = new Map([[0x20, "space"], [0x09, "\\t"], [0x0a, "\\n"], [0x0d, "\\r"]]);
const isLetter = (b) => (b >= 0x41 && b <= 0x5a) || (b >= 0x61 && b <= 0x7a);
const LETTERS = Array.from({length: 256}, (_, b) => b).filter(isLetter);

// One byte inside a bracket class: printable ASCII as itself (with the
// class's own signs escaped), the others in hexadecimal.
function inClass(b) {
  if (b < 0x21 || b > 0x7e) return `\\x${b.toString(16).toUpperCase().padStart(2, "0")}`;
  const c = String.fromCharCode(b);
  return "]\\-^".includes(c) ? "\\" + c : c;
}

// Bytes (sorted, none named) as one class: `T`, `[MT]`, `[0-9]`, `[\x00-\x08]`.
function bracket(bytes) {
  if (bytes.length === 1) return inClass(bytes[0]).replace(/^\\(?=[\]^-])/, "");
  let text = "";
  for (let i = 0; i < bytes.length;) {
    let j = i;
    while (j + 1 < bytes.length && bytes[j + 1] === bytes[j] + 1) j++;
    text += j - i >= 2 ? `${inClass(bytes[i])}-${inClass(bytes[j])}` : bytes.slice(i, j + 1).map(inClass).join("");
    i = j + 1;
  }
  return `[${text}]`;
}

// A set of bytes in words: most of the letters as `[a-zA-Z] minus` those
// that are not in it, the blanks and line breaks by name, the rest as a
// class; the parts joined by ", ".
export function bytesInWords(bytes) {
  const set = new Set(bytes);
  if (set.size === 256) return "any byte";
  const parts = [];
  let rest = [...set].sort((a, b) => a - b);
  const letters = rest.filter(isLetter);
  if (letters.length > 26) {
    const missing = LETTERS.filter((b) => !set.has(b));
    parts.push(missing.length ? `[a-zA-Z] minus ${bracket(missing)}` : "[a-zA-Z]");
    rest = rest.filter((b) => !isLetter(b));
  }
  const named = rest.filter((b) => NAMED.has(b));
  rest = rest.filter((b) => !NAMED.has(b));
  if (rest.length) parts.push(bracket(rest));
  for (const b of named) parts.push(NAMED.get(b));
  return parts.join(", ");
}

// ---- The tables ---------------------------------------------------------

// The class of each byte, from the classes' ranges. Class 0, where it
// holds NUL alone, is flex's mark for the end of its buffer, which no byte
// of the input reaches: a NUL byte goes in as the byte 0x01 and is shown
// in that byte's class.
export function classOfByte(automaton) {
  const of = new Int32Array(256);
  automaton.classes.forEach((ranges, c) => {
    for (const [from, to] of ranges || []) for (let b = from; b <= to; b++) of[b] = c;
  });
  const zero = automaton.classes[0];
  if (zero && zero.length === 1 && zero[0][0] === 0 && zero[0][1] === 0) of[0] = of[1];
  return of;
}

// Where `state` goes, a target each: [{to, bytes, label}] in the order of
// their first byte, `any …` last. The label says which bytes take the transition; the
// one that takes most of them is `any other` where every byte goes
// somewhere, and `any byte but …` where it takes more than half of them
// and some bytes go nowhere.
export function transitionsOf(automaton, state, classOf = classOfByte(automaton)) {
  const row = automaton.next[state];
  const byTarget = new Map();
  let going = 0;
  for (let b = 0; b < 256; b++) {
    const to = row[classOf[b]];
    if (!(to > 0)) continue;
    going++;
    if (!byTarget.has(to)) byTarget.set(to, []);
    byTarget.get(to).push(b);
  }
  const list = [...byTarget].map(([to, bytes]) => ({to, bytes}));
  const widest = list.reduce((w, t) => (!w || t.bytes.length > w.bytes.length ? t : w), null);
  for (const t of list) {
    if (t === widest && going === 256 && list.length > 1 && t.bytes.length >= 128) {
      t.label = "any other";
    } else if (t === widest && going < 256 && t.bytes.length > 128) {
      const taken = new Set(t.bytes);
      t.label = `any byte but ${bytesInWords(Array.from({length: 256}, (_, b) => b).filter((b) => !taken.has(b)))}`;
    } else {
      t.label = bytesInWords(t.bytes);
    }
  }
  return list.sort((a, b) => a.label.startsWith("any ") - b.label.startsWith("any ") || a.bytes[0] - b.bytes[0]);
}

// A rule's name, short enough for a state's circle.
export function shortName(rank) {
  if (rank >= FIRST_PHRASE && ruleOf(rank).phrase) return ruleOf(rank).phrase;
  return ruleOf(rank).name.replace(/^the | rule$/g, "");
}

// A state and every transition from it, in words (HTML), as the page lists
// them under the graph.
export function stateInWords(automaton, state) {
  const rank = automaton.accept[state];
  const moves = transitionsOf(automaton, state);
  return `<p><strong>State ${state}</strong>` +
    (rank ? `, accepting: rule ${rank}, ${escapeHtml(shortName(rank))}` : ", accepting no rule") +
    (state === automaton.start ? ", the start state" : "") +
    (moves.length ? `. Its transitions:</p><ul class="moves">${moves.map((t) =>
      `<li data-to="${t.to}"><code>${escapeHtml(t.label)}</code> → state ${t.to}</li>`).join("")}</ul>`
      : ". No byte leads on from it: the automaton jams there on every byte.</p>");
}

// ---- The graph ----------------------------------------------------------

export const dotString = (s) => `"${s.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n")}"`;

// What a walk marks in the graph: {states, transitions, last}, the states
// it enters (the start state with them), its transitions as the ids of
// their edges (`e` and the two states' numbers, `e1-13`), and the last
// accepting state (-1: none). A long walk mostly loops on one state, so
// only a change is looked up.
export function walkMarks(automaton, walk) {
  const states = new Set([automaton.start]), transitions = new Set();
  let before = automaton.start, lastKey = -1;
  for (let i = 0; walk && i < walk.count; i++) {
    const state = walk.states[i], key = before * 65536 + state;
    if (key !== lastKey) {
      lastKey = key;
      states.add(state);
      transitions.add(`e${before}-${state}`);
    }
    before = state;
  }
  return {states, transitions, last: walk && walk.length > 0 ? walk.states[walk.length - 1] : -1};
}

// The graph in Graphviz's language: left to right, a state a circle with
// its number, an accepting state a double oval (lower than a circle round
// the same text) with its rule's rank and name on a second line inside it
// (inside its own node, so that the layout cannot set it beside another
// state), each transition labelled with its bytes. Drawn: with `whole`,
// every state; else the states of the walk and the states they go to directly, with the
// transitions from the walk's states; a state of the walk that leads to
// more than `most` states off the walk has those drawn as one box, `N more
// states` (id `more` and the state's number). The walk's states and transitions
// have the class `walk`, the last accepting state `last`, the state at
// byte `at` of the walk (a sub-step) `now`; every node's id is `s` and
// its number, every edge's as walkMarks() says.
export function graphOf(automaton, {walk = null, whole = false, at = -1, most = 6} = {}) {
  const classOf = classOfByte(automaton);
  const {states: onPath, transitions: taken, last} = walkMarks(automaton, walk);
  const from = whole ? Array.from({length: automaton.states}, (_, i) => i + 1) : [...onPath];
  const drawn = new Set(from);
  const edges = [], more = [];
  for (const state of from) {
    let moves = transitionsOf(automaton, state, classOf);
    if (!whole) {
      const off = moves.filter((t) => !onPath.has(t.to));
      if (off.length > most) {
        moves = moves.filter((t) => onPath.has(t.to));
        more.push({from: state, count: off.length});
      }
      for (const t of moves) drawn.add(t.to);
    }
    for (const t of moves) if (drawn.has(t.to)) edges.push({from: state, ...t});
  }
  const now = at === 0 ? automaton.start : walk && at > 0 && at <= walk.count ? walk.states[at - 1] : -1;
  const lines = [
    "digraph automaton {",
    '  rankdir=LR; bgcolor="transparent"; nodesep=0.12; ranksep=0.3;',
    '  node [shape=circle, fontname="DejaVu Sans", fontsize=11, margin=0.02, width=0.3];',
    '  edge [fontname="DejaVu Sans Mono", fontsize=10, arrowsize=0.6];',
    '  entry [shape=point, width=0.05, id="entry"]; entry -> ' + automaton.start + ' [id="entry-edge", class="walk"];',
  ];
  for (const state of [...drawn].sort((a, b) => a - b)) {
    const rank = automaton.accept[state];
    const classes = [rank ? "accepting" : "", onPath.has(state) ? "walk" : "", state === last ? "last" : "",
                     state === now ? "now" : ""].filter(Boolean).join(" ");
    lines.push(`  ${state} [id="s${state}", ` +
      (rank ? `label=<${state}<BR/><FONT POINT-SIZE="10">${escapeHtml(`${rank} ${shortName(rank)}`)}</FONT>>, ` +
        "shape=ellipse, peripheries=2, margin=0" : `label="${state}"`) +
      `${classes ? `, class="${classes}"` : ""}];`);
  }
  for (const e of edges) {
    const id = `e${e.from}-${e.to}`;
    lines.push(`  ${e.from} -> ${e.to} [id="${id}", label=${dotString(e.label)}` +
      `${taken.has(id) ? ', class="walk"' : ""}];`);
  }
  for (const m of more) {
    lines.push(`  more${m.from} [id="more${m.from}", shape=box, style="rounded,dashed", class="more", ` +
      `label="${m.count} more states"];`);
    lines.push(`  ${m.from} -> more${m.from} [label="the other bytes", style=dashed];`);
  }
  lines.push("}");
  return lines.join("\n");
}

// ---- The strip ----------------------------------------------------------

// The cells of a walk's strip: one a byte read, {i, offset, state, accept,
// last}, `last` on the byte after which the last accepting state was
// entered; a walk of more than `most` bytes keeps its first and last
// `ends` bytes and its accepting bytes (at most `ends` of them from each
// side of the middle) and folds the rest into {fold: count, from, to}
// (offsets of the first and last byte folded).
export function stripCells(automaton, walk, {most = 64, ends = 12} = {}) {
  const {count, states, start} = walk;
  const acceptAt = (i) => automaton.accept[states[i]];
  const cell = (i) => ({i, offset: start + i, state: states[i], accept: acceptAt(i), last: i === walk.length - 1});
  if (count <= most) return Array.from({length: count}, (_, i) => cell(i));
  const keep = new Set();
  for (let i = 0; i < ends; i++) { keep.add(i); keep.add(count - 1 - i); }
  const accepting = [];
  for (let i = ends; i < count - ends; i++) if (acceptAt(i)) accepting.push(i);
  for (const i of [...accepting.slice(0, ends), ...accepting.slice(-ends)]) keep.add(i);
  if (walk.length > 0) keep.add(walk.length - 1);
  const cells = [];
  for (const i of [...keep].sort((a, b) => a - b)) {
    const before = cells.length ? cells[cells.length - 1].i : -1;
    if (i > before + 1) cells.push({fold: i - before - 1, from: start + before + 1, to: start + i - 1});
    cells.push(cell(i));
  }
  return cells;
}

// ---- In sentences -------------------------------------------------------

const bytesWord = (n) => `${n} byte${n === 1 ? "" : "s"}`;
const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, "0");

// A byte of the input in words, for the sentences: `a`, a space, a line feed.
export function byteInWords(byte) {
  if (byte === undefined) return "the end of the input";
  if (byte === 0x20) return "a space";
  if (byte === 0x0a) return "a line feed";
  if (byte === 0x0d) return "a carriage return";
  if (byte === 0x09) return "a tab";
  if (byte === 0) return "a NUL byte";
  return byte > 0x20 && byte < 0x7f ? `<code>${escapeHtml(String.fromCharCode(byte))}</code>` : `the byte ${hexByte(byte)}`;
}

// A byte named for the sentences that begin with its offset ("Byte 5 (the
// digit 1) has no transition"): what it is, said apart from the number.
function byteNamed(byte) {
  const c = String.fromCharCode(byte);
  if (/[A-Za-z]/.test(c)) return `the letter <code>${c}</code>`;
  if (/[0-9]/.test(c)) return `the digit <code>${c}</code>`;
  return byteInWords(byte);
}

const jammed = (walk) => walk.stop.reason === "jam";
// The bytes that a walk read: those it took a transition on, and the one
// that it found none for.
export const bytesRead = (walk) => walk.count + (jammed(walk) ? 1 : 0);
// Whether no byte has a transition from `state` (class 0, flex's mark for
// the end of its buffer where it holds NUL alone, is no byte of the input).
const endsAll = (automaton, state) => automaton.next[state].every((to, c) =>
  to <= 0 || (c === 0 && automaton.classes[0].length === 1 && automaton.classes[0][0][1] === 0));

// The step of the walk at byte start + i, where the walk gives it.
function stepAt(walk, i) {
  const {steps, count} = walk;
  if (i < steps.length && steps[i].offset === walk.start + i) return steps[i];
  const j = steps.length - (count - i);
  return j >= 0 && j < steps.length && steps[j].offset === walk.start + i ? steps[j] : null;
}

// The whole walk in one sentence (HTML), from its fields alone: how many
// bytes the automaton looked at, the state it was in at the end of the
// winner, what stopped it, how far flex backs up and which rule wins.
// `text(from, to)` shows bytes of the input as the page does.
export function walkInWords(automaton, walk, input, text) {
  const {count, states, length, rank, start} = walk;
  const looked = bytesRead(walk);
  const stopped = jammed(walk) ? `${byteInWords(input[walk.stop.offset])} has no transition` : "the input ends";
  const backup = walk.stop.offset - (start + length);
  let said = `The automaton read ${bytesWord(looked)}: after ${text(start, start + length)} it was in state ` +
    `${states[length - 1]}, which accepts rule ${rank}`;
  if (backup === 0 && jammed(walk) && endsAll(automaton, states[length - 1])) {
    said += `; no byte has a transition from there, so the match is complete at its last byte, yet flex's ` +
      `full-table loop read the next byte, ${byteInWords(input[walk.stop.offset])}, to find that out; it backs up 0 ` +
      `bytes and rule ${rank} wins.`;
  } else if (backup === 0) {
    said += `; ${jammed(walk) ? `${stopped} from there` : "the input ends there"}, so flex backs up 0 bytes ` +
      `and rule ${rank} wins.`;
  } else {
    const end = states[count - 1];
    said += `, and flex remembered it; it read on ${bytesWord(backup)} to state ${end}` +
      (automaton.accept[end] ? "" : ", which accepts nothing") + `, where ${stopped}, so flex backs up ` +
      `${bytesWord(backup)} to the last accepting state, and rule ${rank} wins with ${bytesWord(length)}.`;
  }
  const nuls = input.subarray(start, start + looked).indexOf(0);
  if (nuls >= 0) {
    const step = nuls < count ? stepAt(walk, nuls) : walk.stop;
    said += ` A NUL byte goes into the automaton as another byte that no rule names` +
      (step && step.class !== undefined ? `, of class ${step.class}` : "") + ".";
  }
  return said;
}

// The sub-steps of a walk: 0 the start state, 1 to n the n bytes that had
// a transition, then the stop (a jam or the end of the input), then the
// back-up.
export const subSteps = (walk) => walk.count + 3;

// The state that sub-step k shows, and how many bytes from the start it
// has read.
export function subStepAt(automaton, walk, k) {
  const n = walk.count;
  if (k <= n) return {state: k ? walk.states[k - 1] : automaton.start, read: k};
  if (k === n + 1) return {state: n ? walk.states[n - 1] : automaton.start, read: n + (jammed(walk) ? 1 : 0)};
  return {state: walk.states[walk.length - 1], read: walk.length};
}

// The sub-step `k` in a sentence (HTML).
export function subStepInWords(automaton, walk, input, k) {
  const {count: n, states, length, rank, start} = walk;
  if (k === 0) return `The automaton starts in state ${automaton.start} at byte ${start}.`;
  if (k <= n) {
    const offset = start + k - 1, state = states[k - 1], before = k === 1 ? automaton.start : states[k - 2];
    const step = stepAt(walk, k - 1), accept = automaton.accept[state];
    return `Byte ${offset} (${byteNamed(input[offset])}${step ? `, class ${step.class}` : ""}): from state ` +
      `${before} to state ${state}` + (accept ? `, which accepts rule ${accept} (${ruleOf(accept).name}): flex ` +
        `remembers it and where the match would end, after ${bytesWord(k)}.` : ".");
  }
  const last = n ? states[n - 1] : automaton.start;
  if (k === n + 1) {
    return jammed(walk)
      ? `Byte ${walk.stop.offset} (${byteNamed(input[walk.stop.offset])}) has no transition from state ${last}: ` +
        `the automaton jams.`
      : `The input ends: the automaton stops in state ${last}.`;
  }
  return `Flex backs up ${bytesWord(n - length)} to the last accepting state, state ${states[length - 1]}, ` +
    `after ${bytesWord(length)}: rule ${rank} (${ruleOf(rank).name}) wins.`;
}
