// SPDX-License-Identifier: MIT
// The scan: narrates and finds tokens with the WebAssembly module.
// {op: "narrate" or "tokens", input}: out {output, tokens} (tokens null for
// "narrate"; where they are more than one buffer of a message holds, the
// rest in `moreTokens`, a list of further parts), or {tooLarge: {narration}} for a narration longer than the
// page can show (narrationLimit bytes), {tooLarge: {tokens}} for more
// tokens than a message can carry (tokenLimit). The input's bytes are
// handed over as they are and the narration comes back as bytes.
import {inMemory} from "./memory.js";

const errors = [];
export const fieldsPerToken = 8;
// The longest text that a browser's script may hold (Chromium's), and so
// the longest narration that the page can show.
export const narrationLimit = 2 ** 29 - 24;
// The most tokens that one buffer in a message may hold (Chromium's
// largest: 2 GiB less a byte).
const tokenLimit = Math.floor((2 ** 31 - 1) / (4 * fieldsPerToken));

// An array of `Kind` that grows as pieces are added to it, up to `most`
// elements. Its buffer is resizable, and grows in place up to 8 times the
// room it was made with: on a large program the bytes are copied once,
// from the module. (A browser may set aside address space for all that a
// buffer may grow to: a buffer with room beyond that is a new one, the
// old one let go at once where the script can.) done() gives the pieces
// in a buffer of their exact length, to transfer (a message carries a
// buffer of up to 2 GiB less a byte, whatever room it was made with).
class Growing {
  constructor(Kind, room, most) {
    Object.assign(this, {Kind, most, size: 0, buffer: null});
    this.buffer = this.reserve(Math.min(room, most));
  }
  // A buffer of `length` elements, the pieces added so far at its start.
  reserve(length) {
    const bytes = this.Kind.BYTES_PER_ELEMENT;
    const buffer = new ArrayBuffer(length * bytes, {maxByteLength: Math.min(8 * length, this.most) * bytes});
    if (this.buffer) {
      new this.Kind(buffer, 0, this.size).set(new this.Kind(this.buffer, 0, this.size));
      this.buffer.transfer?.(0);
    }
    return buffer;
  }
  add(piece) {
    const bytes = this.Kind.BYTES_PER_ELEMENT, size = this.size + piece.length;
    if (size * bytes > this.buffer.byteLength) {
      const length = Math.min(Math.max(2 * this.buffer.byteLength / bytes, size), this.most);
      if (length * bytes <= this.buffer.maxByteLength) this.buffer.resize(length * bytes);
      else this.buffer = this.reserve(length);
    }
    new this.Kind(this.buffer, this.size * bytes, piece.length).set(piece);
    this.size = size;
  }
  done() {
    this.buffer.resize(this.size * this.Kind.BYTES_PER_ELEMENT);
    return new this.Kind(this.buffer, 0, this.size);
  }
}

// The bytes of `array`, in a buffer of fixed length: the browser's own
// interfaces (a Blob, a TextDecoder) take no resizable buffer. Where the
// script can, the buffer is handed over, and the old one let go at once.
function fixedLength(array) {
  const {buffer} = array;
  return new Uint8Array(buffer.transferToFixedLength ? buffer.transferToFixedLength() : buffer.slice(0));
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

// With `letGo`, the input's own buffer (the message's copy) is let go once
// the module holds the input, where the script can: the scan needs it no more.
export function narrate(module, input, record, letGo = false) {
  const length = input.length;
  return inMemory(module, input, (at) => {
    if (letGo) input.buffer.transfer?.(0);
    errors.length = 0;
    // Room for the narration and the tokens of a program of the usual kind
    // (a token for every two bytes) to begin with; room never written to
    // costs no memory.
    taken = {output: new Growing(Uint8Array, 16 + 2 * length, narrationLimit), outputSize: 0, tokenCount: 0,
             tokens: record ? new Growing(Int32Array, 4 * (1 + length), tokenLimit * fieldsPerToken) : null};
    try {
      module._lolex_narrate(at, length, record ? 1 : 0);
      if (taken.outputSize > narrationLimit) return {tooLarge: {narration: taken.outputSize}};
      if (taken.tokenCount > tokenLimit) return {tooLarge: {tokens: taken.tokenCount}};
      return {output: fixedLength(taken.output.done()), tokens: record ? taken.tokens.done() : null};
    } catch (e) {
      // A fatal error of the scanner ends it as the program would end; its
      // message went to standard error.
      throw new Error(errors.join("\n") || String(e), {cause: e});
    } finally {
      taken = null;
    }
  });
}

// The most bytes that one buffer of a message may hold in every browser
// (Chromium's limit is a little under 2 GiB).
const messagePart = 2 ** 31 - 2 ** 21;

// `array` in parts of at most messagePart bytes: the first is `array`'s
// own buffer, cut to that length, the others copies of the rest (a few MiB
// at the most that the page holds).
function inParts(array) {
  const most = messagePart / array.BYTES_PER_ELEMENT;
  if (array.length <= most) return [array];
  const rest = [];
  for (let at = most; at < array.length; at += most) rest.push(array.slice(at, at + most));
  array.buffer.resize(most * array.BYTES_PER_ELEMENT);
  return [new array.constructor(array.buffer, 0, most), ...rest];
}

function scanned(module, input, record) {
  const {output, tokens, tooLarge} = narrate(module, input, record, true);
  if (tooLarge) return {tooLarge};
  const answer = {output, tokens, transfer: [output.buffer]};
  if (tokens) {
    // The tokens that one buffer cannot carry follow in `moreTokens`,
    // which the page joins to them (tokens.js's joined).
    const [first, ...more] = inParts(tokens);
    answer.tokens = first;
    answer.transfer.push(...[first, ...more].map((part) => part.buffer));
    if (more.length) answer.moreTokens = more;
  }
  return answer;
}

export const operations = {
  narrate: (module, {input}) => scanned(module, input, false),
  tokens: (module, {input}) => scanned(module, input, true),
};
