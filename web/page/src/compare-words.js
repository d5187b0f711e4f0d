// SPDX-License-Identifier: MIT
// What the comparison with the textbook build says, with no browser in it
// (tested alone under node, web/test/compare_words_test.mjs, on the
// engine's own answers): why the two narrations differ, from the engine's
// difference and the two automata's walks there, and how much work the
// textbook build did where it is many times the input.
//
// Interface:
//   comparisonInWords(input, result) -> {kind, text}: `result` is
//   lolex.compare's answer for the program `input`; `kind` is "longest",
//   "nul", "other", "stopped" or "same", and `text` the page's words (HTML).
//   unscannedInWords(reason) -> {kind: "unscanned", text}: the words where
//   lolex did not scan the program, for the `reason` it gave (plain text).
import {shown, bytes, escapeHtml} from "./explain.js";
import {ruleOf} from "./table.js";
import {bytesRead} from "./automaton-tables.js";

// Why the narrations differ, from the engine's difference: the match
// of the textbook build there and the two automata's walks from its start.
function why(input, d) {
  const {offset, textbook: theirs, walks} = d;
  const mine = walks.lolex;
  const where = `at byte ${offset} of the program, ${shown(input, offset, offset + mine.length, 24)}`;
  if (d.kind === "match" && theirs.rank === 3 && mine.rank === 3) {
    const w = walks.textbook;
    return {kind: "longest", text: `The first difference is the block comment ${where}. lolex's automaton ` +
      `ends it at its first terminator: it read ${bytes(bytesRead(mine))}, and the comment is ` +
      `${bytes(mine.length)}. The textbook build's rule <code>"OBTW"(.|\\n)*"TLDR"\\r?\\n</code> takes the longest ` +
      `match: its automaton went on through the comment's body to ` +
      `${w.stop.reason === "end" ? "the end of the input" : `byte ${w.stop.offset}`} (${bytes(w.count)} from the ` +
      `opener), remembering as an accepting state each <code>TLDR</code> and line break that it passed, then backed ` +
      `up ${bytes(w.backup)} to the last of them: one comment of ${bytes(theirs.length)}, with all the program ` +
      `between as comment text.`};
  }
  const nul = input.subarray(offset, offset + theirs.length).indexOf(0);
  if (d.kind === "report" && (theirs.rank === 2 || theirs.rank === 3) && nul >= 0) {
    return {kind: "nul", text: `The first difference is the comment ${where}, which holds a NUL byte at byte ` +
      `${offset + nul}. Both automata match the same ${bytes(theirs.length)}, but the textbook build prints ` +
      `<code>yytext</code> with <code>printf</code>, which stops at the first NUL: it prints ` +
      `${shown(input, offset, offset + nul)} and none of the rest, its line break included. lolex prints the ` +
      `comment whole.`};
  }
  return {kind: "other", text: `The first difference is ${where}: lolex's automaton matches rule ${mine.rank} ` +
    `(${ruleOf(mine.rank).name}), ${bytes(mine.length)}; the textbook build's rule ${theirs.rank} ` +
    `(${ruleOf(theirs.rank).name}), ${bytes(theirs.length)}.`};
}

// How much work the textbook build did, where it is many times the input;
// `said` where the words before gave the bytes it examined.
function work(input, result, said) {
  const times = input.length ? result.examined / input.length : 0;
  if (times < 4) return "";
  return (said ? " That is " : ` To get this far it examined ${bytes(result.examined)}, `) + `${Math.round(times)} times the ` +
    `${bytes(input.length)} of the program: each long match and each <code>OBTW</code> that never closes sends ` +
    `its scanner on to the end of the match or of the input and back, again after every refill, so its work ` +
    `grows with the square of the input.`;
}

// The limit of the page's that stopped the textbook build: the matches
// it keeps, or the narration it shows.
function limitReached({matches, narration}) {
  return matches ? `when it had made ${matches.toLocaleString("en")} matches, the most that the page keeps of its ` +
    "matches" : `when its narration reached ${Math.round(narration / 2 ** 20)} MiB, the longest that the page shows`;
}

export function comparisonInWords(input, result) {
  const {stopped, difference: d} = result;
  let kind, text;
  if (d) {
    ({kind, text} = why(input, d));
    if (stopped) {
      text += ` The textbook build then stopped ${stopped.limit ? limitReached(stopped.limit) : "at its bound"}, ` +
        `in the match that begins at byte ${stopped.offset}.`;
    }
  } else if (stopped) {
    kind = "stopped";
    text = `The textbook build stopped ${stopped.error ? `with flex's error “${stopped.error}”` :
      stopped.limit ? limitReached(stopped.limit) :
      `at its bound, after examining ${bytes(stopped.examined)}`}, in the match that begins at byte ` +
      `${stopped.offset} of the program's ${bytes(input.length)}; what it narrated before that is the same ` +
      `as lolex's narration.`;
  } else {
    kind = "same";
    text = "The textbook build narrates this program exactly as lolex does.";
  }
  return {kind, text: text + work(input, result, kind === "stopped" && !stopped.error)};
}

// Where lolex did not scan the program (too large for the page, or its
// scanner stopped), there is no narration of it to compare with, and the
// textbook build is not asked.
export function unscannedInWords(reason) {
  return {kind: "unscanned", text: "The textbook build's narration cannot be compared with lolex's: lolex did not " +
    `narrate this program, and the textbook build was not run on it. ${escapeHtml(reason)}`};
}
