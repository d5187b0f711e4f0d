// SPDX-License-Identifier: MIT
// What a plain flex build does: with the switch "Compare with the textbook
// build" on, the rule table as a learner writes it (lolex.textbook, in a
// worker of its own) narrates the program too; its narration is shown
// beside lolex's, the first byte where the two differ is marked in both,
// and the page says why, from both automata's walks where the two builds
// part: a block comment that runs to the last TLDR by the longest
// match, a comment printed only up to its first NUL byte, or a scan that
// reached its bound (on openers that never close its work grows with the
// square of the input), with how far it got. lolex's own panes never wait
// for it: a program edited while it runs is compared again when it is done.
//
// Interface:
//   compareMarks: the narration panes' extension for the mark.
//   createCompare({toggle, pane, view, says, narration}, {compare})
//     -> {update(scan)}: the scan {input, output, fields} that lolex's
//     panes show now. `toggle` is the switch, `pane` the section that shows
//     the textbook build's narration in `view`, `says` where the page says
//     what differs; `narration` is lolex's narration pane; compare(input)
//     is lolex.compare, which runs the textbook build beside lolex and
//     finds their first difference.
import {EditorView} from "@codemirror/view";
import {rangeField, markRange} from "./stepper.js";
import {createNarration, showOutput} from "./narration.js";
import {shown, bytes} from "./explain.js";
import {ruleOf} from "./table.js";

const MARK = "cm-differs";
export const compareMarks = rangeField(MARK);

// Up to the next line feed from `at` (at least one byte), for the marks.
function lineFrom(bytesShown, at) {
  const end = bytesShown.indexOf(0x0a, at);
  return Math.max(at + 1, end < 0 ? bytesShown.length : end);
}

export function createCompare({toggle, pane, view, says, narration}, {compare: compareBuilds}) {
  const tbView = createNarration(view, {label: "The textbook build's narration", extensions: [compareMarks]});
  let latest = null, running = false, again = false;

  // Why the narrations differ, from the engine's difference: the match
  // of the textbook build there and the two automata's walks from its start.
  function why(input, d) {
    const {offset, textbook: theirs, walks} = d;
    const mine = walks.lolex;
    const where = `at byte ${offset} of the program, ${shown(input, offset, offset + mine.length, 24)}`;
    if (d.kind === "match" && theirs.rank === 3 && mine.rank === 3) {
      const w = walks.textbook;
      return {kind: "longest", text: `The first difference is the block comment ${where}. lolex's automaton ` +
        `ends it at its first terminator: its walk stops after ${bytes(mine.count)}, and the comment is ` +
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
    const result = await compareBuilds(scan.input);
    if (scan !== latest || !toggle.checked) return;
    showOutput(tbView, result.output);
    const {stopped, difference: d} = result;
    let kind, text;
    if (d) {
      ({kind, text} = why(scan.input, d));
      if (stopped) text += ` The textbook build then stopped at its bound, in the match that begins at byte ${stopped.offset}.`;
    } else if (stopped) {
      kind = "stopped";
      text = `The textbook build stopped ${stopped.error ? `with flex's error “${stopped.error}”` :
        `at its bound, after examining ${bytes(stopped.examined)}`}, in the match that begins at byte ` +
        `${stopped.offset} of the program's ${bytes(scan.input.length)}; what it narrated before that is the same ` +
        `as lolex's narration.`;
    } else {
      kind = "same";
      text = "The textbook build narrates this program exactly as lolex does.";
    }
    says.innerHTML = `<p>${text}${work(scan.input, result)}</p>`;
    const mark = d ? d.output : -1;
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
