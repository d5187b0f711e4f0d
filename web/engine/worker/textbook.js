// SPDX-License-Identifier: MIT
// The textbook build: the rule table written literally, with flex's
// defaults (web/engine/textbook.l), narrating in memory (textbook.cpp).
// {op: "textbook", input, limit} for its narration, out: {textbook} (see
// textbook() below), and {op: "compare", input, limit} for it beside
// lolex's, out: {textbook} (see compare()).
import {inMemory} from "./memory.js";
import {fieldsPerToken, narrate, narrationLimit} from "./narrate.js";
import {walk, walkIn} from "./automaton.js";

// It may take time in the square of the input, so it examines at most
// `limit` bytes (counted over every pass of its scanner). It makes at most
// MATCH_LIMIT matches, and none once its narration is longer than
// narrationLimit bytes (the longest that the page shows), so that the
// module's memory holds them. Out: {output, matches: Int32Array (start,
// length, rank and where its report begins in the output, for each match
// that ran to its action), stopped: null, or where the bound, a limit or a
// fatal error of flex stopped it: {offset: the input taken by the matches,
// examined, error (flex's message, or ""), limit: null, or the limit
// reached: {matches} or {narration}, its figure}, examined}.
const TEXTBOOK_LIMIT = 1e8;
const TEXTBOOK_FIELDS = 4;
const MATCH_LIMIT = 2 ** 25;

function textbook(module, input, limit = TEXTBOOK_LIMIT) {
  if (!(Number.isSafeInteger(limit) && limit >= 0)) throw new Error("lolex: the limit must be a number of bytes");
  return inMemory(module, input, (at) => {
    const h = module._lolex_textbook_narrate(at, input.length, limit, MATCH_LIMIT, narrationLimit) >> 2;
    const [outAt, outSize, matchesAt, count, how, examined, offset] = module.HEAP32.subarray(h, h + 7);
    const output = module.HEAPU8.slice(outAt, outAt + outSize);
    const matches = module.HEAP32.slice(matchesAt >> 2, (matchesAt >> 2) + TEXTBOOK_FIELDS * count);
    const limits = {3: {matches: MATCH_LIMIT}, 4: {narration: narrationLimit}};
    const stopped = how === 0 ? null
      : {offset, examined, error: how === 2 ? module.UTF8ToString(module._lolex_textbook_failure()) : "",
         limit: limits[how] || null};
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

// The answer, its narrations and matches transferred.
function answer(t) {
  const transfer = [t.output.buffer, t.matches.buffer];
  if (t.lolex) transfer.push(t.lolex.buffer);
  return {textbook: t, transfer};
}

export const operations = {
  textbook: (module, {input, limit}) => answer(textbook(module, input, limit)),
  compare: (module, {input, limit}) => answer(compare(module, input, limit)),
};
