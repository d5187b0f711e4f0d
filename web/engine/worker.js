// SPDX-License-Identifier: MIT
// The scanner's worker: narrates and finds tokens with the WebAssembly
// module, so that the page never waits for it. Messages in: {id, op, input}
// with op "narrate" or "tokens"; out: {id, output, tokens}, {id, error}
// (with `broken` set where the module cannot be trusted with another call),
// or {id, tooLarge: {narration}} for a narration longer than the page can
// show (narrationLimit bytes), {id, tooLarge: {tokens}} for more tokens
// than a message can carry (tokenLimit). {id, op: "ping"} is answered {id}. The
// input's bytes are handed over as they are and the narration comes back
// as bytes. {id, op: "explain", input, start} asks which rules of the
// rule table match at byte `start`; out: {id, explanation} (see
// explain() below). {id, op: "automaton", build} asks for a build's
// automaton, out: {id, automaton}; {id, op: "walk", input, start, build}
// for its walk from byte `start`, out: {id, walk} (see the part on the
// automaton below); {id, op: "textbook", input, limit} for the textbook
// build's narration, out: {id, textbook} (see textbook() below), and
// {id, op: "compare", input, limit} for it beside lolex's (see compare()).
const errors = [];
const fieldsPerToken = 8;
// The longest text that a browser's script may hold (Chromium's), and so
// the longest narration that the page can show.
const narrationLimit = 2 ** 29 - 24;
// The most tokens that one buffer in a message may hold (Chromium's
// largest: 2 GiB less a byte).
const tokenLimit = Math.floor((2 ** 31 - 1) / (4 * fieldsPerToken));

// An array of `Kind` that grows as pieces are added to it; its bytes are
// copied once, and again only when it grows.
class Growing {
  constructor(Kind, room) { this.all = new Kind(room); this.size = 0; }
  add(piece) {
    if (this.size + piece.length > this.all.length) {
      const more = new this.all.constructor(Math.max(2 * this.all.length, this.size + piece.length));
      more.set(this.all.subarray(0, this.size));
      this.all = more;
    }
    this.all.set(piece, this.size);
    this.size += piece.length;
  }
  // The pieces added, in a buffer of their own to transfer, at most twice
  // as long as they are (the room never written to costs no memory).
  done() { return this.size * 2 >= this.all.length ? this.all.subarray(0, this.size) : this.all.slice(0, this.size); }
}

// The narration and the tokens of the scan that runs, as the module hands
// them out in pieces; past the limit, only the narration's size.
let taken = null;
const ready = createLolexModule({
  print: () => {},
  printErr: (text) => { errors.push(text); },
  takeOutput(piece) {
    taken.outputSize += piece.length;
    if (taken.outputSize <= narrationLimit) taken.output.add(piece);
    else taken.output = taken.tokens = null;
  },
  takeTokens(piece) {
    taken.tokenCount += piece.length / fieldsPerToken;
    if (taken.tokenCount > tokenLimit) taken.tokens = null;
    if (taken.tokens) taken.tokens.add(piece);
  },
});

// `input` in the module's memory while `use(at)` runs.
function inMemory(module, input, use) {
  const at = module._malloc(Math.max(input.length, 1));
  try {
    module.HEAPU8.set(input, at);
    return use(at);
  } finally {
    module._free(at);
  }
}

function narrate(module, input, record) {
  return inMemory(module, input, (at) => {
    errors.length = 0;
    // Room for the narration and the tokens of a program of the usual kind
    // (a token for every two bytes), up to 512 MiB of each to begin with.
    const room = (bytes) => Math.min(bytes, 2 ** 29);
    taken = {output: new Growing(Uint8Array, room(16 + 2 * input.length)), outputSize: 0, tokenCount: 0,
             tokens: record ? new Growing(Int32Array, room(16 * (1 + input.length)) >> 2) : null};
    try {
      module._lolex_narrate(at, input.length, record ? 1 : 0);
      if (taken.outputSize > narrationLimit) return {tooLarge: {narration: taken.outputSize}};
      if (taken.tokenCount > tokenLimit) return {tooLarge: {tokens: taken.tokenCount}};
      return {output: taken.output.done(), tokens: record ? taken.tokens.done() : null};
    } catch (e) {
      // A fatal error of the scanner ends it as the program would end; its
      // message went to standard error.
      throw new Error(errors.join("\n") || String(e), {cause: e});
    } finally {
      taken = null;
    }
  });
}

// RANKS, the number of ranks of the rule table, stands before this script
// (web/assemble.cmake puts it there from the rule file).

// Every rule of the rule table that matches at byte `start` of `input`,
// by the teaching table's scanner (web/engine/rules.l):
//   {rank: the winner's,
//    candidates: [{rank, length}] in rank order,
//    read: the bytes from start that the scanner looked at to decide (one
//      more than there are when it read to the end of the input),
//    tried: [{rank, length}], how far a rule that matches no text got,
//    plain: for a block comment, the length that a plain flex build's rule
//      would match (to the last terminator), or -1 where it is the same,
//    complete: whether the automaton's state at the winner's end has no
//      transition on any byte: no further byte is needed to decide it}
function explain(module, input, start) {
  return inMemory(module, input, (at) => {
    const complete = completeAtEnd(module, at, input.length, start);
    const r = module._lolex_rules_at(at, input.length, start) >> 2;
    const a = module.HEAP32.subarray(r, r + 3 + 2 * RANKS);
    const candidates = [], tried = [];
    for (let rank = 1; rank <= RANKS; rank++) {
      if (a[2 + rank]) candidates.push({rank, length: a[2 + rank]});
      if (a[2 + RANKS + rank]) tried.push({rank, length: a[2 + RANKS + rank]});
    }
    return {rank: a[0], candidates, read: a[1], tried, plain: a[2], complete};
  });
}

// ---- The automaton ---------------------------------------------------
// The deterministic automaton that flex builds from the teaching table's 37
// rules (full tables with equivalence classes; web/engine/automaton.cmake
// writes its rule file from rules.l), and the walk that its scanner makes
// through it. Shapes: see automaton() and walk() in web/src/scanner.js.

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
function walkIn(module, at, size, start, build) {
  const h = module._lolex_automaton_walk(builds[build], at, size, start) >> 2;
  return module.HEAP32.subarray(h, h + 8);
}

// Whether the teaching table's automaton, walking from `start` of the
// input at `at`, ends its match in a state with no transition on any byte
// (a NUL byte goes in as STAND_IN).
function completeAtEnd(module, at, size, start) {
  const t = tables(module, "teaching"), row = t.automaton.next[walkIn(module, at, size, start, "teaching")[4]];
  return !t.byteClass.some((c, byte) => byte !== 0 && row[c] > 0);
}

function walk(module, input, start, build) {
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

function automatonOp(module, data) {
  const build = data.build || "teaching";
  if (!(build in builds)) throw new Error(`lolex: no build "${build}"`);
  if (data.op === "automaton") return {automaton: tables(module, build).automaton};
  const w = walk(module, data.input, data.start, build);
  return {walk: w, transfer: w ? [w.states.buffer] : []};
}

// ---- The textbook build -----------------------------------------------
// The rule table written literally, with flex's defaults (bench/textbook.l),
// narrating in memory (textbook.cpp). It may take time in the square of
// the input, so it examines at most `limit` bytes (counted over every pass
// of its scanner). Out: {output, matches: Int32Array (start, length, rank
// and where its report begins in the output, for each match that ran to
// its action), stopped: null, or where the bound or a fatal error of flex
// stopped it: {offset: the input taken by the matches, examined, error
// (flex's message, or "")}, examined}.
const TEXTBOOK_LIMIT = 1e8;
const TEXTBOOK_FIELDS = 4;

function textbook(module, input, limit = TEXTBOOK_LIMIT) {
  if (!(Number.isSafeInteger(limit) && limit >= 0)) throw new Error("lolex: the limit must be a number of bytes");
  return inMemory(module, input, (at) => {
    const h = module._lolex_textbook_narrate(at, input.length, limit) >> 2;
    const [outAt, outSize, matchesAt, count, how, examined, offset] = module.HEAP32.subarray(h, h + 7);
    const output = module.HEAPU8.slice(outAt, outAt + outSize);
    const matches = module.HEAP32.slice(matchesAt >> 2, (matchesAt >> 2) + TEXTBOOK_FIELDS * count);
    const stopped = how === 0 ? null
      : {offset, examined, error: how === 2 ? module.UTF8ToString(module._lolex_textbook_failure()) : ""};
    return {output, matches, stopped, examined};
  });
}

// The textbook build beside lolex: both narrations, and where they first
// differ. The textbook's matches are taken in order; the first whose match
// is not the one that lolex's rule table makes at the same byte (its
// automaton's walk), or whose report is not lolex's report of the same
// bytes (its tokens'), is the difference. Out: textbook()'s answer, with
// `lolex` (lolex's narration) and `difference`: null, or {offset: where
// that match begins, output: the first byte of the narrations that
// differs, kind: "match" or "report", textbook: {start, length, rank} (its
// match), walks: {lolex, textbook} (both automata's walks from `offset`)}.
// Where the textbook build stopped, they are compared as far as it got.
function compare(module, input, limit) {
  const t = textbook(module, input, limit);
  const {output: lolex, tokens, tooLarge} = narrate(module, input, true);
  if (tooLarge) throw new Error("lolex: this program's narration is too long to compare");
  const m = t.matches, tokenCount = tokens.length / fieldsPerToken;
  let token = 0;
  // Where lolex reports the bytes from `start` to `end`: its tokens there.
  const lolexReport = (start, end) => {
    while (token < tokenCount && tokens[token * fieldsPerToken] < start) token++;
    let last = token;
    while (last < tokenCount && tokens[last * fieldsPerToken] < end) last++;
    if (last === token) return [-1, -1];
    const f = (last - 1) * fieldsPerToken;
    return [tokens[token * fieldsPerToken + 3], tokens[f + 3] + tokens[f + 4]];
  };
  const same = (from, to) => lolex.length >= to && t.output.subarray(from, to).every((b, i) => b === lolex[from + i]);
  const found = inMemory(module, input, (at) => {
    for (let i = 0; i < m.length; i += TEXTBOOK_FIELDS) {
      const [start, length, rank, report] = m.subarray(i, i + TEXTBOOK_FIELDS);
      const end = i + TEXTBOOK_FIELDS < m.length ? m[i + TEXTBOOK_FIELDS + 3] : t.output.length;
      const [, , , , , ownEnd, ownRank] = walkIn(module, at, input.length, start, "teaching");
      if (ownEnd - start !== length || ownRank !== rank) return {start, length, rank, report, kind: "match"};
      const [from, to] = lolexReport(start, start + length);
      if (report !== end && (from !== report || to !== end || !same(report, end)))
        return {start, length, rank, report, kind: "report"};
    }
    return null;
  });
  t.lolex = lolex;
  t.difference = null;
  if (found) {
    const {start, length, rank, report, kind} = found;
    let output = report;
    while (output < t.output.length && output < lolex.length && t.output[output] === lolex[output]) output++;
    t.difference = {offset: start, output, kind, textbook: {start, length, rank},
                    walks: {lolex: walk(module, input, start, "teaching"), textbook: walk(module, input, start, "textbook")}};
  }
  return t;
}

self.onmessage = async (event) => {
  const {id, op, input} = event.data;
  const module = await ready;
  try {
    if (op === "ping") {
      self.postMessage({id});
      return;
    }
    if (op === "explain") {
      self.postMessage({id, explanation: explain(module, input, event.data.start)});
      return;
    }
    if (op === "textbook" || op === "compare") {
      const answer = (op === "textbook" ? textbook : compare)(module, input, event.data.limit);
      const transfer = [answer.output.buffer, answer.matches.buffer];
      if (answer.lolex) transfer.push(answer.lolex.buffer);
      self.postMessage({id, textbook: answer}, transfer);
      return;
    }
    if (op === "automaton" || op === "walk") {
      const {transfer = [], ...answer} = automatonOp(module, event.data);
      self.postMessage({id, ...answer}, transfer);
      return;
    }
    const {output, tokens, tooLarge} = narrate(module, input, op === "tokens");
    if (tooLarge) { self.postMessage({id, tooLarge}); return; }
    const transfer = [output.buffer];
    if (tokens) transfer.push(tokens.buffer);
    self.postMessage({id, output, tokens}, transfer);
  } catch (e) {
    // A trap or an abort inside the module leaves it unfit for another call.
    self.postMessage({id, error: e.message, broken: [e, e.cause].some((c) => c instanceof WebAssembly.RuntimeError)});
  }
};
