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
  // The pieces added, in a buffer of their own to transfer, which may be a
  // quarter longer than they are.
  done() { return this.size * 1.25 >= this.all.length ? this.all.subarray(0, this.size) : this.all.slice(0, this.size); }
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
    if (taken.tokens) taken.tokens.add(piece);
  },
});

function narrate(module, input, record) {
  const at = module._malloc(Math.max(input.length, 1));
  // Room for the narration and the tokens of a program of the usual kind
  // (a token for every two bytes), up to 128 MiB of each to begin with.
  const room = (bytes) => Math.min(bytes, 2 ** 27);
  taken = {output: new Growing(Uint8Array, room(16 + 2 * input.length)), outputSize: 0,
           tokens: record ? new Growing(Int32Array, room(16 * (1 + input.length)) >> 2) : null};
  try {
    module.HEAPU8.set(input, at);
    errors.length = 0;
    module._lolex_narrate(at, input.length, record ? 1 : 0);
    if (taken.outputSize > narrationLimit) return {tooLarge: {narration: taken.outputSize}};
    return {output: taken.output.done(), tokens: record ? taken.tokens.done() : null};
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
