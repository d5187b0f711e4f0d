// SPDX-License-Identifier: MIT
// The page: an editor holding the program's bytes exactly, the narration of
// the program's own scanner (in a worker) beside it, linked token by token,
// and what each token is and why its rule won. This module wires them up.
import {EditorView} from "@codemirror/view";
import {fromHex} from "./bytes.js";
import {createEditor, programBytes, replaceProgram, setWrapping} from "./editor.js";
import {createNarration, narrationBytes, showOutput} from "./narration.js";
import {scanFields, installApi, explain, tokenAt, tokenIndexAt} from "./scanner.js";
import {KINDS, kindClass, linkExtension, linkPanes, editorSide, narrationSide} from "./link.js";
import {savedProgram, saveProgram, linkFragment, programOfFragment, DamagedLink} from "./storage.js";
import {describe, bytes} from "./explain.js";
import {createRulesPane, nextToken} from "./rules-pane.js";
import {createStepper, stepMarks, markRange} from "./stepper.js";
import {EXIT} from "./table.js";
import {say, unsay} from "./messages.js";

const $ = (id) => document.getElementById(id);
const info = $("token");
const pointAt = info.textContent;  // what the panel says while no token is pointed at
const examples = $("example");
const sizeNote = $("size");

let version = 0;      // of the editor's text; a scan of an older one is not shown
let scanning = false;
let scan = null;      // {input, output, fields} that the panes show
let fromLink = false; // the address's fragment holds the program, unchanged since
let link = null;      // the panes' linking (link.js), once both panes are made

const onChange = EditorView.updateListener.of((update) => {
  if (update.docChanged) {
    version++;
    if (stepper) stepper.reset();
    sizeNote.textContent = `${update.state.doc.length} bytes`;
    rescan();
    keepSoon();
    if (fromLink) { fromLink = false; history.replaceState(null, "", location.pathname + location.search); }
    // The list names an example while the editor holds it as it was put in.
    if (!update.transactions.some((tr) => tr.isUserEvent("load"))) examples.value = "";
  }
});
// The cursor moved in a pane: the token at it is pointed at.
const followCaret = EditorView.updateListener.of((update) => {
  if ((update.selectionSet || update.focusChanged) && link) link.caretMoved(update.view);
});

const editor = createEditor($("drop"), {
  bytes: new Uint8Array(0), label: "Program",
  extensions: [linkExtension(editorSide), stepMarks.program, onChange, followCaret],
});
const narration = createNarration($("narration"), {
  label: "Narration", extensions: [linkExtension(narrationSide), stepMarks.narration, followCaret],
});
link = linkPanes(editor, narration, (i, offset) => teach(offset));

installApi(() => programBytes(editor.state));
// The bytes that the narration pane shows, and where the editor's cursor is.
window.lolex.narration = () => narrationBytes(narration).slice();
window.lolex.caret = () => editor.state.selection.main.head;
// For scripts: a program put in as a file opened is, and the editor's
// cursor put on a byte.
window.lolex.load = (bytes) => { replaceProgram(editor, bytes); examples.value = ""; };
window.lolex.moveCaret = (offset) => {
  editor.focus();
  editor.dispatch({selection: {anchor: offset}, scrollIntoView: true});
};

// ---- What the scanner did at a match ------------------------------------------

const rulesPane = createRulesPane($("rules"), {
  onChoose(rank) {
    if (!scan) return;
    const next = nextToken(scan, rank, editor.state.selection.main.head);
    if (!next) { say("rule", `No token of the program is one of rule ${rank}.`); return; }
    unsay("rule");
    editor.focus();
    editor.dispatch({selection: {anchor: next.start}, effects: EditorView.scrollIntoView(next.start, {y: "center"})});
  },
});

// The narration that token i printed, or null.
function reportOf(i) {
  return i < 0 ? null : tokenAt(scan.fields, i).report;
}

// Shows the match that holds byte `offset` (or a step's): its explanation
// and the rule table's marks.
let teaching = 0;
async function teach(offset, step = null) {
  const mine = ++teaching;
  const shown = scan;
  if (!shown) return;
  const answer = step ? step.answer : await explain(shown.input, offset);
  if (mine !== teaching || shown !== scan) return;
  rulesPane.show(answer);
  delete info.dataset.start;
  if (!answer) {
    info.innerHTML = "<p>No token holds this byte: the word <code>exit</code> before it ended the scan.</p>";
    return;
  }
  const i = tokenIndexAt(shown.fields, editorSide, answer.start);
  let html = describe(answer, {input: shown.input, output: shown.output, report: reportOf(i)});
  if (step) {
    const line = editor.state.doc.lineAt(answer.start);
    html = `<p class="step">${step.counted ? `Match ${step.number} of the scan` : "A match of the scan"}, at byte ` +
      `${answer.start} (line ${line.number}, column ${answer.start - line.from + 1}).</p>` + html;
    if (step.last)
      html += `<p class="step">The scan is over: ${answer.rank === EXIT ? "exit ended it" : "the input ends here"}, ` +
        `and the narration is complete (${bytes(shown.output.length)}, prompt line included).</p>`;
  }
  info.innerHTML = html;
  Object.assign(info.dataset, {start: answer.start, length: answer.length, rank: answer.rank});
}

const stepper = createStepper($("stepper"), {
  explain: (offset) => (scan ? explain(scan.input, offset) : Promise.resolve(null)),
  caret: () => editor.state.selection.main.head,
  length: () => (scan ? scan.input.length : 0),
  none: (offset) => teach(offset),
  show(step) {
    const stepping = step && scan;
    if (!stepping) {
      markRange(editor, "cm-read", 0, 0);
      markRange(narration, "cm-unwritten", 0, 0);
      return;
    }
    const {answer} = step;
    const i = tokenIndexAt(scan.fields, editorSide, answer.start);
    const report = reportOf(i);
    const written = step.last ? scan.output.length : report.start + (answer.rank === 1 ? 0 : report.length);
    editor.dispatch({selection: {anchor: answer.start},
                     effects: EditorView.scrollIntoView(answer.start, {y: "nearest", yMargin: 48})});
    markRange(editor, "cm-read", answer.start, Math.min(answer.start + answer.read, scan.input.length));
    markRange(narration, "cm-unwritten", written, narration.state.doc.length);
    link.highlight(i);
    teach(answer.start, step);
  },
});

// Scans the editor's text; while a scan runs, edits wait for the next one,
// so the panes follow typing at any size.
async function rescan() {
  if (scanning) return;
  scanning = true;
  try {
    for (let shown = -1; shown !== version;) {
      const mine = version;
      const input = programBytes(editor.state);
      let result = null;
      try {
        result = await scanFields(input);
      } catch (e) {
        if (mine === version) { scan = null; info.textContent = "lolex stopped: " + e.message; }
      }
      if (mine !== version) continue;
      shown = mine;
      if (result) {
        scan = {input, output: result.output, fields: result.fields};
        showOutput(narration, result.output, [link.show(result.fields)]);
        rulesPane.count(scan);
        stepper.reset();
        link.caretMoved(editor);
        if (link.current < 0) info.textContent = pointAt;  // the token explained is gone
      }
      document.body.dataset.scanned = String(version);  // for tests: the panes show this version
    }
  } finally {
    scanning = false;
  }
}

// ---- Keeping the program ------------------------------------------------------

let keepTimer = 0;
function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keep, 400);
}
function keep() {
  clearTimeout(keepTimer);
  if (saveProgram(programBytes(editor.state))) unsay("keep");
  else say("keep", "This browser cannot keep a program this large: save it as a file.");
}
addEventListener("pagehide", keep);

$("link").addEventListener("click", async () => {
  const fragment = await linkFragment(programBytes(editor.state));
  history.replaceState(null, "", fragment);
  fromLink = true;  // an edit takes the link out of the address again
  let copied = false;
  try { await navigator.clipboard.writeText(location.href); copied = true; } catch { /* no clipboard here */ }
  say("link", (copied ? "The link is copied, and is" : "The link is") +
    ` in the address bar (${location.href.length} characters).`);
});

async function fromFragment() {
  let bytes;
  try {
    bytes = await programOfFragment(location.hash);
  } catch (e) {
    if (!(e instanceof DamagedLink)) throw e;
    say("link", "This link's program cannot be read: the address was cut short or changed. " +
      "The editor keeps the program it had.");
    return false;
  }
  if (!bytes) return false;
  replaceProgram(editor, bytes);
  fromLink = true;
  examples.value = "";
  return true;
}
addEventListener("hashchange", fromFragment);

// ---- Examples, files, saving --------------------------------------------------

for (const example of window.lolexExamples) {
  const option = document.createElement("option");
  option.value = example.name;
  option.textContent = example.name;
  examples.append(option);
}
examples.addEventListener("change", () => {
  const example = window.lolexExamples.find((e) => e.name === examples.value);
  if (example) { replaceProgram(editor, fromHex(example.hex)); saveAs = example.name; }
});

let saveAs = "program.lol";  // the name of the file or example opened last
async function openFile(file) {
  if (!file) return;
  replaceProgram(editor, new Uint8Array(await file.arrayBuffer()));
  examples.value = "";
  saveAs = file.name;
}
$("open").addEventListener("change", (event) => openFile(event.target.files[0]));
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  if (event.dataTransfer.types.includes("Files")) { event.preventDefault(); drop.classList.add("dragging"); }
});
drop.addEventListener("dragleave", () => drop.classList.remove("dragging"));
// A file dropped anywhere on the editor, before the editor takes it as text.
drop.addEventListener("drop", (event) => {
  drop.classList.remove("dragging");
  const file = event.dataTransfer.files[0];
  if (!file) return;  // text dropped: the editor's own
  event.preventDefault();
  event.stopPropagation();
  openFile(file);
}, true);
$("save").addEventListener("click", () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([programBytes(editor.state)], {type: "application/octet-stream"}));
  a.download = saveAs;
  a.click();
  URL.revokeObjectURL(a.href);
});

$("wrap").addEventListener("change", (event) => {
  for (const view of [editor, narration]) setWrapping(view, event.target.checked);
});

// The legend of the token colours.
const legend = $("kinds");
for (const kind of KINDS) {
  const item = document.createElement("li");
  item.className = "tk " + kindClass(kind);
  item.textContent = kind;
  legend.append(item);
}

// The program: a link's, else the one kept in this browser, else an example.
// A link's comes after the kept one in the history: one undo brings that back.
(async () => {
  const kept = savedProgram();
  examples.value = kept ? "" : "hello.lol";
  const hello = () => fromHex(window.lolexExamples.find((e) => e.name === "hello.lol").hex);
  replaceProgram(editor, kept || hello(), {undoable: false});
  await fromFragment();
  rescan();
})();
