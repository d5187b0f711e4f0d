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
//     panes show now, or {input, output, failed} where lolex did not scan
//     the program `input`, for the reason `failed`, and `output` is empty
//     (then nothing is compared, and no narration of another program
//     stays). `toggle` is the switch, `pane` the section that shows
//     the textbook build's narration in `view`, `says` where the page says
//     what differs; `narration` is lolex's narration pane; compare(input)
//     is lolex.compare, which runs the textbook build beside lolex and
//     finds their first difference.
//   markDifference(shown, mark): marks byte `mark` of each narration, up to
//     its line's end, in each of `shown` ([[view, output], ...], views
//     with compareMarks), and scrolls it into view; -1 marks nothing.
import {EditorView} from "@codemirror/view";
import {rangeField, markRange} from "./stepper.js";
import {createNarration, showOutput} from "./narration.js";
import {comparisonInWords, unscannedInWords} from "./compare-words.js";

const MARK = "cm-differs";
export const compareMarks = rangeField(MARK);

// Up to the next line feed from `at` (at least one byte), for the marks.
function lineFrom(bytesShown, at) {
  const end = bytesShown.indexOf(0x0a, at);
  return Math.max(at + 1, end < 0 ? bytesShown.length : end);
}

export function markDifference(shown, mark) {
  for (const [v, out] of shown) {
    const from = Math.min(mark, out.length);
    markRange(v, MARK, from, mark < 0 ? from : Math.min(lineFrom(out, mark), out.length));
    if (mark >= 0) v.dispatch({effects: EditorView.scrollIntoView(from, {y: "center"})});
  }
}

export function createCompare({toggle, pane, view, says, narration}, {compare: compareBuilds}) {
  const tbView = createNarration(view, {label: "The textbook build's narration", extensions: [compareMarks]});
  let latest = null, running = false, again = false;

  // The textbook build's answer on the scan's program and what the page
  // says of it; on a program that lolex did not scan, neither is asked.
  async function compared(scan) {
    if (scan.failed !== undefined) return {result: {output: scan.output}, words: unscannedInWords(scan.failed)};
    const result = await compareBuilds(scan.input);
    return {result, words: comparisonInWords(scan.input, result)};
  }

  async function compare(scan) {
    const {result, words: {kind, text}} = await compared(scan);
    if (scan !== latest || !toggle.checked) return;
    showOutput(tbView, result.output);
    says.innerHTML = `<p>${text}</p>`;
    const mark = result.difference ? result.difference.output : -1;
    markDifference([[narration, scan.output], [tbView, result.output]], mark);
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
          // No narration of another program stays beside the words.
          showOutput(tbView, new Uint8Array(0));
          markRange(narration, MARK, 0, 0);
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
