// SPDX-License-Identifier: MIT
// The scanner's worker: narrates and finds tokens with the WebAssembly
// module, so that the page never waits for it. Messages in: {id, op, input}
// with op "narrate" or "tokens"; out: {id, output, tokens}, {id, error}
// (with `broken` set where the module cannot be trusted with another call),
// or {id, tooLarge: {narration}} for a narration longer than the page can
// show (narrationLimit bytes). The input's bytes are handed over as they
// are and the narration comes back as bytes. {id, op: "explain", input,
// start} asks which rules of the README's table match at byte `start`;
// out: {id, explanation} (see explain() below). {id, op: "ping"} is
// answered {id}.
const errors = [];
// The longest text that a browser's script may hold (Chromium's), and so
// the longest narration that the page can show.
const narrationLimit = 2 ** 29 - 24;

// The narration and the tokens of the scan that runs, as the module hands
// them out in pieces.
let taken = null;
const ready = createLolexModule({
  print: () => {},
  printErr: (text) => { errors.push(text); },
  takeOutput(piece) {
    taken.outputSize += piece.length;
    if (taken.outputSize <= narrationLimit) taken.output.push(piece.slice());
    else taken.output.length = taken.tokens.length = 0;  // too long to show: only its size counts
  },
  takeTokens(piece) {
    if (taken.outputSize <= narrationLimit) taken.tokens.push(piece.slice());
  },
});

// The pieces as one array of their kind.
function joined(pieces, Kind) {
  const all = new Kind(pieces.reduce((n, piece) => n + piece.length, 0));
  let at = 0;
  for (let i = 0; i < pieces.length; i++) {
    all.set(pieces[i], at);
    at += pieces[i].length;
    pieces[i] = null;  // its memory may go while the rest is copied
  }
  return all;
}

function narrate(module, input, record) {
  const at = module._malloc(Math.max(input.length, 1));
  taken = {output: [], outputSize: 0, tokens: []};
  try {
    module.HEAPU8.set(input, at);
    errors.length = 0;
    module._lolex_narrate(at, input.length, record ? 1 : 0);
    if (taken.outputSize > narrationLimit) return {tooLarge: {narration: taken.outputSize}};
    return {output: joined(taken.output, Uint8Array), tokens: record ? joined(taken.tokens, Int32Array) : null};
  } catch (e) {
    // A fatal error of the scanner ends it as the program would end; its
    // message went to standard error.
    throw new Error(errors.join("\n") || String(e), {cause: e});
  } finally {
    taken = null;
    module._free(at);
  }
}

const RANKS = 37;

// Every rule of the README's table that matches at byte `start` of `input`,
// by the teaching table's scanner (web/engine/rules.l):
//   {rank: the winner's,
//    candidates: [{rank, length}] in rank order,
//    read: the bytes from start that the scanner looked at to decide (one
//      more than there are when it read to the end of the input),
//    tried: [{rank, length}], how far a rule that matches no text got,
//    plain: for a block comment, the length that a plain flex build's rule
//      would match (to the last terminator), or -1 where it is the same}
function explain(module, input, start) {
  const at = module._malloc(Math.max(input.length, 1));
  try {
    module.HEAPU8.set(input, at);
    const r = module._lolex_rules_at(at, input.length, start) >> 2;
    const a = module.HEAP32.subarray(r, r + 3 + 2 * RANKS);
    const candidates = [], tried = [];
    for (let rank = 1; rank <= RANKS; rank++) {
      if (a[2 + rank]) candidates.push({rank, length: a[2 + rank]});
      if (a[2 + RANKS + rank]) tried.push({rank, length: a[2 + RANKS + rank]});
    }
    return {rank: a[0], candidates, read: a[1], tried, plain: a[2]};
  } finally {
    module._free(at);
  }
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
