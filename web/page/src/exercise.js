// SPDX-License-Identifier: MIT
// An exercise: the narration and the explanation hidden, the learner says
// which rule makes the next match and how many bytes it takes, and the
// page checks the answer against the scan (the page's own tokens, under
// the Rules editor's table, edited or not). With no browser in it.
//
// Interface:
//   HIDDEN: what an exercise may hide, of "narration" and "explanation";
//   exerciseField(hidden) -> the link's field `exercise=` text ("narration,explanation");
//   exerciseOfField(text) -> the list of what is hidden, in HIDDEN's order, or null where
//     the link carries no exercise (a field of nothing known is none);
//   nextMatch(tokens, offset) -> the match that starts at byte `offset` or after it, as
//     {start, length, rank}, or null past the last; a run of dropped blanks is a match for
//     each blank (tokens are construction.js's tokensUnder's);
//   checkAnswer(match, answer, table) -> {right, words}: `answer` is {rank, length}, numbers.
import {KINDS} from "./tokens.js";

export const HIDDEN = ["narration", "explanation"];
const BLANK = KINDS[0];

export const exerciseField = (hidden) => HIDDEN.filter((h) => hidden.includes(h)).join(",");

export function exerciseOfField(text) {
  if (typeof text !== "string") return null;
  const named = text.split(",");
  const hidden = HIDDEN.filter((h) => named.includes(h));
  return hidden.length ? hidden : null;
}

export function nextMatch(tokens, offset) {
  for (const t of tokens) {
    if (t.start + t.length <= offset) continue;
    if (t.kind === BLANK) {
      const at = Math.max(t.start, offset);
      return {start: at, length: 1, rank: t.rank};
    }
    if (t.start >= offset) return {start: t.start, length: t.length, rank: t.rank};
  }
  return null;
}

const bytesIn = (n) => `${n.toLocaleString("en")} byte${n === 1 ? "" : "s"}`;
const ruleIn = (rank, table) => rank <= table.rules.length ? `rule ${rank} (${table.rules[rank - 1].pattern})`
  : "flex's default rule (it copies a byte that no rule matches)";

export function checkAnswer(match, {rank, length}, table) {
  if (!match) return {right: false, words: "The scan has no match left after the cursor."};
  const from = `from byte ${match.start.toLocaleString("en")}`;
  if (rank === match.rank && length === match.length) {
    return {right: true, words: `Right: ${ruleIn(match.rank, table)} matches ${bytesIn(match.length)} ${from}.`};
  }
  const wrong = [rank !== match.rank ? "the rule" : "", length !== match.length ? "the length" : ""].filter(Boolean);
  return {right: false,
          words: `Not this time (${wrong.join(" and ")}): ${ruleIn(match.rank, table)} matches ${bytesIn(match.length)} ` +
                 `${from}; you said rule ${rank}, ${bytesIn(length)}.`};
}
