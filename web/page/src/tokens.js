// SPDX-License-Identifier: MIT
// A scan's tokens as the worker gives them, with no browser in it (tested
// alone under node, web/test/tokens_test.mjs): FIELDS int32 a token, and
// which token a position of either pane is in.

// The kinds of report that the scanner's actions make, numbered as the
// engine numbers them: the build writes them out of src/kinds.hpp.
import {KINDS} from "token-kinds";
export {KINDS};

// int32 per token, see web/engine/entry.cpp: start, length, kind, report start,
// report length, the match's start, the length it kept, the length it matched.
export const FIELDS = 8;

const BLANK = KINDS.indexOf("dropped blank"), EXIT = KINDS.indexOf("exit");

// Token i's range in a pane: the program's bytes (side 0) or the
// narration's (side 3, the report).
export const fromOf = (fields, side, i) => fields[i * FIELDS + side];
export const lengthOf = (fields, side, i) => fields[i * FIELDS + side + 1];
export const tokenCount = (fields) => (fields ? fields.length / FIELDS : 0);

// The fields of a scan whose tokens the worker sent in parts (`first`,
// then `more`, a list), as one array: the first part's buffer grows in
// place where it can (a resizable buffer with room enough), so that only
// the other parts are copied.
export function joined(first, more = []) {
  if (more.length === 0) return first;
  // (a view that follows its buffer's length grows with it)
  let at = first.length;
  const length = more.reduce((n, part) => n + part.length, at), bytes = length * first.BYTES_PER_ELEMENT;
  const buffer = first.buffer;
  let all;
  if (buffer.resizable && buffer.maxByteLength >= bytes && first.byteOffset === 0) {
    buffer.resize(bytes);
    all = new first.constructor(buffer, 0, length);
  } else {
    all = new first.constructor(length);
    all.set(first);
  }
  for (const part of more) { all.set(part, at); at += part.length; }
  return all;
}

// The first token whose range ends after `pos` (or their count).
export function firstEndingAfter(fields, side, pos) {
  let lo = 0, hi = tokenCount(fields);
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (fromOf(fields, side, mid) + lengthOf(fields, side, mid) <= pos) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The token whose range holds `pos`, or -1.
export function tokenIndexAt(fields, side, pos) {
  const i = firstEndingAfter(fields, side, pos);
  return i < tokenCount(fields) && fromOf(fields, side, i) <= pos ? i : -1;
}

// The byte that a cursor at `at` points at: the one after it, or the one
// before it at the end of a token (and of the text).
export function caretByte(fields, side, at) {
  return tokenIndexAt(fields, side, at) < 0 && at > 0 ? at - 1 : at;
}
// The token that a cursor at `at` points at, or -1.
export const caretToken = (fields, side, at) => tokenIndexAt(fields, side, caretByte(fields, side, at));

// Token `i` of `fields` as an object. `rule` is the old name of `kind`,
// kept for scripts written against 1.0 and removed in the next release.
export function tokenAt(fields, i) {
  const f = i * FIELDS, kind = KINDS[fields[f + 2]];
  return {
    start: fields[f], length: fields[f + 1], kind, rule: kind,
    report: {start: fields[f + 3], length: fields[f + 4]},
    // The scanner's match that the token came from: where it starts, the
    // bytes its action kept, and the bytes it matched before the action
    // gave some back.
    match: {start: fields[f + 5], length: fields[f + 6], matched: fields[f + 7]},
  };
}

export function tokenList(fields) {
  return Array.from({length: fields.length / FIELDS}, (_, i) => tokenAt(fields, i));
}

// The match of the rule table that holds byte `offset`, in a scan's
// tokens: a run of blanks is a match for each blank, and `exit` is its
// four letters; null past the end, or after `exit`.
export function matchAt(fields, offset) {
  const i = tokenIndexAt(fields, 0, offset);
  if (i < 0) return null;
  const f = i * FIELDS, kind = fields[f + 2];
  if (kind === BLANK) return {start: offset, length: 1};
  if (kind === EXIT) return offset < fields[f] + 4 ? {start: fields[f], length: 4} : null;
  return {start: fields[f], length: fields[f + 1]};
}

// How many matches of the rule table a scan's tokens hold before byte
// `offset`: a run of blanks is a match for each blank, any other token
// (`exit` with what follows it too) is one.
export function matchesBefore(fields, offset) {
  let n = 0;
  for (let f = 0; f < fields.length && fields[f] < offset; f += FIELDS)
    n += fields[f + 2] === BLANK ? Math.min(fields[f + 1], offset - fields[f]) : 1;
  return n;
}
