// SPDX-License-Identifier: MIT
// The scan: narrates and finds tokens with the WebAssembly module.
// {op: "narrate" or "tokens", input}: out {output, tokens} (tokens null for
// "narrate"), or {tooLarge: {narration}} for a narration longer than the
// page can show (narrationLimit bytes), {tooLarge: {tokens}} for more
// tokens than a message can carry (tokenLimit). The input's bytes are
// handed over as they are and the narration comes back as bytes.
import {inMemory} from "./memory.js";

const errors = [];
export const fieldsPerToken = 8;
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
// What the module is made with: where its standard streams and its pieces
// of narration and tokens go.
export const hooks = {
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
};

export function narrate(module, input, record) {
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

function scanned(module, input, record) {
  const {output, tokens, tooLarge} = narrate(module, input, record);
  if (tooLarge) return {tooLarge};
  const transfer = [output.buffer];
  if (tokens) transfer.push(tokens.buffer);
  return {output, tokens, transfer};
}

export const operations = {
  narrate: (module, {input}) => scanned(module, input, false),
  tokens: (module, {input}) => scanned(module, input, true),
};
