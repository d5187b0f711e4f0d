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

// An array of `Kind` that grows in place as pieces are added to it, up to
// `most` elements: its buffer is resizable, so the bytes are copied once,
// from the module, whatever the size. done() gives the pieces in a buffer
// of their exact length, to transfer (a message carries a buffer of up to
// 2 GiB less a byte, whatever room it was made with).
class Growing {
  constructor(Kind, room, most) {
    this.Kind = Kind;
    this.buffer = new ArrayBuffer(room * Kind.BYTES_PER_ELEMENT, {maxByteLength: most * Kind.BYTES_PER_ELEMENT});
    this.size = 0;
  }
  add(piece) {
    const bytes = (this.size + piece.length) * this.Kind.BYTES_PER_ELEMENT;
    if (bytes > this.buffer.byteLength) {
      this.buffer.resize(Math.min(Math.max(2 * this.buffer.byteLength, bytes), this.buffer.maxByteLength));
    }
    new this.Kind(this.buffer, this.size * this.Kind.BYTES_PER_ELEMENT, piece.length).set(piece);
    this.size += piece.length;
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

export function narrate(module, input, record) {
  return inMemory(module, input, (at) => {
    errors.length = 0;
    // Room for the narration and the tokens of a program of the usual kind
    // (a token for every two bytes) to begin with; room never written to
    // costs no memory.
    taken = {output: new Growing(Uint8Array, Math.min(16 + 2 * input.length, narrationLimit), narrationLimit),
             outputSize: 0, tokenCount: 0,
             tokens: record ? new Growing(Int32Array, Math.min(4 * (1 + input.length), tokenLimit * fieldsPerToken),
                                          tokenLimit * fieldsPerToken) : null};
    try {
      module._lolex_narrate(at, input.length, record ? 1 : 0);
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
  const {output, tokens, tooLarge} = narrate(module, input, record);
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
