// SPDX-License-Identifier: MIT
// What a plain flex build does: with the switch "Compare with the textbook
// build" on, the rule table as a learner writes it (lolex.textbook, in a
// worker of its own) narrates the program too; its narration is shown
// beside lolex's, the first byte where the two differ is marked in both,
// and the page says why, from the two scans and the textbook build's walk
// at that token: a block comment that runs to the last TLDR by the longest
// match, a comment printed only up to its first NUL byte, or a scan that
// reached its bound (on openers that never close its work grows with the
// square of the input), with how far it got. lolex's own panes never wait
// for it: a program edited while it runs is compared again when it is done.
//
// Interface:
//   compareMarks: the narration panes' extension for the mark.
//   createCompare({toggle, pane, view, says, narration}, {textbook, walk})
//     -> {update(scan)}: the scan {input, output, fields} that lolex's
//     panes show now. `toggle` is the switch, `pane` the section that shows
//     the textbook build's narration in `view`, `says` where the page says
//     what differs; `narration` is lolex's narration pane.
import {EditorView} from "@codemirror/view";
import {rangeField, markRange} from "./stepper.js";
import {createNarration, showOutput} from "./narration.js";
import {firstEndingAfter, tokenCount, tokenAt, tokenIndexAt} from "./scanner.js";
import {shown, bytes} from "./explain.js";
import {ruleOf} from "./table.js";

const MARK = "cm-differs";
export const compareMarks = rangeField(MARK);
const REPORT = 3;  // the narration's side of a token's fields

// The first byte where a and b differ (the shorter one's length where it
// is the other's beginning), or -1.
function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

// The textbook build's match that holds byte `offset` ({start, length,
// rank}), or null.
function matchHolding(matches, offset) {
  let lo = 0, hi = matches.length / 3;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid * 3] + matches[mid * 3 + 1] <= offset) lo = mid + 1; else hi = mid;
  }
  return lo * 3 < matches.length && matches[lo * 3] <= offset
    ? {start: matches[lo * 3], length: matches[lo * 3 + 1], rank: matches[lo * 3 + 2]} : null;
}

// Up to the next line feed from `at` (at least one byte), for the marks.
function lineFrom(bytesShown, at) {
  const end = bytesShown.indexOf(0x0a, at);
  return Math.max(at + 1, end < 0 ? bytesShown.length : end);
}

export function createCompare({toggle, pane, view, says, narration}, {textbook, walk}) {
  const tbView = createNarration(view, {label: "The textbook build's narration", extensions: [compareMarks]});
  let latest = null, running = false, again = false;

  // Why the narrations differ at byte `at` of lolex's: the token there,
  // the textbook build's match at its start, and what its automaton did.
  async function why(scan, result, at) {
    const {input, fields} = scan;
    let i = Math.min(firstEndingAfter(fields, REPORT, at), tokenCount(fields) - 1);
    if (i < 0) return {kind: "other", text: ""};
    // A match of the textbook build that began at an earlier token and took
    // this one in: the difference is that token's.
    let theirs = matchHolding(result.matches, tokenAt(fields, i).start);
    if (theirs && theirs.start < tokenAt(fields, i).start) i = tokenIndexAt(fields, 0, theirs.start);
    const token = tokenAt(fields, i), start = token.start, end = start + token.length;
    if (theirs && theirs.start !== start) theirs = null;
    const where = `at byte ${start} of the program, ${shown(input, start, end, 24)}`;
    if (theirs && theirs.rank === 3 && token.rule === "block comment" && theirs.length > token.length) {
      const w = await walk(input, start, {build: "textbook"});
      return {kind: "longest", text: `The first difference is the block comment ${where}. lolex ends it at its ` +
        `first terminator, after ${bytes(token.length)}. The textbook build's rule ` +
        `<code>"OBTW"(.|\\n)*"TLDR"\\r?\\n</code> takes the longest match: its automaton went on through the ` +
        `comment's body to ${w.stop.reason === "end" ? "the end of the input" : `byte ${w.stop.offset}`} ` +
        `(${bytes(w.count)} from the opener), remembering as an accepting state each <code>TLDR</code> and line ` +
        `break that it passed, then backed up ${bytes(w.backup)} to the last of them: one comment of ` +
        `${bytes(theirs.length)}, with all the program between as comment text.`};
    }
    const nul = input.subarray(start, end).indexOf(0);
    if ((token.rule === "line comment" || token.rule === "block comment") && nul >= 0) {
      return {kind: "nul", text: `The first difference is the comment ${where}, which holds a NUL byte at byte ` +
        `${start + nul}. The textbook build prints <code>yytext</code> with <code>printf</code>, which stops at ` +
        `the first NUL: it prints ${shown(input, start, start + nul)} and none of the rest, its line break ` +
        `included. lolex prints the comment whole.`};
    }
    const mine = `lolex's token there is ${token.rule}, ${bytes(token.length)}`;
    return {kind: "other", text: `The first difference is ${where}: ${mine}` + (theirs
      ? `; the textbook build's match is rule ${theirs.rank} (${ruleOf(theirs.rank).name}), ${bytes(theirs.length)}.`
      : `; the textbook build has no match that starts there.`)};
  }

  // How much work the textbook build did, where it is many times the input.
  function work(input, result) {
    const times = input.length ? result.examined / input.length : 0;
    if (times < 4) return "";
    return ` To get this far it examined ${bytes(result.examined)}, ${Math.round(times)} times the ` +
      `${bytes(input.length)} of the program: each long match and each <code>OBTW</code> that never closes sends ` +
      `its scanner on to the end of the match or of the input and back, again after every refill, so its work ` +
      `grows with the square of the input.`;
  }

  async function compare(scan) {
    const result = await textbook(scan.input);
    if (scan !== latest || !toggle.checked) return;
    showOutput(tbView, result.output);
    const stopped = result.stopped;
    const at = firstDifference(scan.output, result.output);
    let kind, text;
    if (stopped && (at < 0 || at >= result.output.length)) {
      kind = "stopped";
      text = `The textbook build stopped ${stopped.error ? `with flex's error “${stopped.error}”` :
        `at its bound, after examining ${bytes(stopped.examined)}`}, in the match that begins at byte ` +
        `${stopped.offset} of the program's ${bytes(scan.input.length)}; what it narrated before that is the same ` +
        `as lolex's narration.`;
    } else if (at < 0) {
      kind = "same";
      text = "The textbook build narrates this program exactly as lolex does.";
    } else {
      ({kind, text} = await why(scan, result, at));
      if (scan !== latest) return;
      if (stopped) text += ` The textbook build then stopped at its bound, in the match that begins at byte ${stopped.offset}.`;
    }
    says.innerHTML = `<p>${text}${work(scan.input, result)}</p>`;
    const mark = kind === "same" || kind === "stopped" ? -1 : at;
    for (const [v, out] of [[narration, scan.output], [tbView, result.output]]) {
      const from = Math.min(mark, out.length);
      markRange(v, MARK, from, mark < 0 ? from : Math.min(lineFrom(out, mark), out.length));
      if (mark >= 0) v.dispatch({effects: EditorView.scrollIntoView(from, {y: "center"})});
    }
    Object.assign(pane.dataset, {state: "done", kind, differs: String(mark)});
  }

  async function run() {
    if (running) { again = true; return; }
    running = true;
    try {
      do {
        again = false;
        if (!latest || !toggle.checked) break;
        pane.dataset.state = "running";
        says.textContent = "The textbook build is narrating the program…";
        try {
          await compare(latest);
        } catch (e) {
          says.textContent = "The textbook build failed: " + e.message;
          pane.dataset.state = "failed";
        }
      } while (again);
    } finally {
      running = false;
    }
  }

  toggle.addEventListener("change", () => {
    pane.hidden = !toggle.checked;
    if (!toggle.checked) {
      markRange(narration, MARK, 0, 0);
      delete pane.dataset.state;
      return;
    }
    run();
  });
  return {
    update(scan) {
      latest = scan;
      if (toggle.checked) run();
    },
  };
}
