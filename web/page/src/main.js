// SPDX-License-Identifier: MIT
// The page: an editor holding the program's bytes exactly, the narration of
// the program's own scanner (in a worker) beside it, linked token by token,
// and what each token is and why its rule won. This module wires them up.
import {EditorView} from "@codemirror/view";
import {fromHex, sameBytes} from "./bytes.js";
import {createEditor, programBytes, replaceProgram, setWrapping} from "./editor.js";
import {createNarration, narrationBytes, showOutput} from "./narration.js";
import {scanFields, installApi, explain, tokenAt, tokenIndexAt, onRestart, automaton, walk, compare} from "./scanner.js";
import {KINDS, kindClass, linkExtension, linkPanes, editorSide, narrationSide} from "./link.js";
import {createPrograms} from "./programs.js";
import {createRulesEditor} from "./rules-editor.js";
import {createConstructionView} from "./construction-view.js";
import {createExercise} from "./exercise-mode.js";
import {describe} from "./explain.js";
import {createRulesPane, nextToken} from "./rules-pane.js";
import {createStepper, stepMarks, markRange} from "./stepper.js";
import {stepInWords} from "./stepping.js";
import {say, unsay} from "./messages.js";
import {createAutomatonPane} from "./automaton.js";
import {createCompare, compareMarks} from "./compare.js";
import {textSizeControl} from "./text-size.js";
import {themeControl} from "./theme.js";
import {menuButton} from "./menu.js";
import {keyboardWays} from "./focus.js";
import {keepOffline} from "./offline.js";
import {controlsOf} from "./view-link.js";

const $ = (id) => document.getElementById(id);
const info = $("token");
const pointAt = info.innerHTML;  // what the panel says while no token is pointed at
const examples = $("example");
const sizeNote = $("size");

let version = 0;      // of the editor's text; a scan of an older one is not shown
let scanning = false;
let scan = null;      // {input, output, fields} that the panes show
let link = null;      // the panes' linking (link.js), once both panes are made
let offline = null;   // the service worker's registration (offline.js), once asked for
let stepShown = null; // the step of the scan shown, or null

const onChange = EditorView.updateListener.of((update) => {
  if (update.docChanged) {
    version++;
    if (stepper) stepper.reset();
    sizeNote.textContent = `${update.state.doc.length} bytes`;
    rescan();
    if (!update.transactions.some((tr) => tr.isUserEvent("load"))) programs.edited(update.state.doc.length);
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
  label: "Narration", extensions: [linkExtension(narrationSide), stepMarks.narration, compareMarks, followCaret],
});
link = linkPanes(editor, narration, (i, offset) => teach(offset));

installApi(() => programBytes(editor.state));
const rulesEditor = createRulesEditor({dialog: $("rules-editor"), opener: $("edit-rules"), lolex: window.lolex});
createConstructionView({dialog: $("construction-view"), opener: $("how-built"), lolex: window.lolex});
// The bytes that the narration pane shows, and where the editor's cursor is.
window.lolex.narration = () => narrationBytes(narration).slice();
window.lolex.caret = () => editor.state.selection.main.head;
// For scripts: a program put in as a file opened is, and the editor's
// cursor put on a byte.
window.lolex.load = (bytes) => programs.openFile(bytes, "");
window.lolex.moveCaret = (offset) => {
  editor.focus();
  editor.dispatch({selection: {anchor: offset}, scrollIntoView: true});
};
const exercise = createExercise({button: $("exercise-start"), panel: $("exercise"), lolex: window.lolex,
  hides: {narration: [$("narration")], explanation: [$("token"), $("automaton-says"), $("automaton")]},
  table: rulesEditor.table});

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
  rulesPane.show(answer, shown.input);
  showAutomaton(shown, answer, step);
  delete info.dataset.start;
  if (!answer) {
    showInInfo("<p>No token holds this byte: the word <code>exit</code> before it ended the scan.</p>");
    return;
  }
  const i = tokenIndexAt(shown.fields, editorSide, answer.start);
  let html = describe(answer, {input: shown.input, output: shown.output, report: reportOf(i)});
  if (step) {
    const said = stepInWords(step, editor.state.doc.lineAt(answer.start), shown.output.length);
    html = said.before + html + said.after;
  }
  showInInfo(html);
  info.scrollTop = 0;
  Object.assign(info.dataset, {start: answer.start, length: answer.length, rank: answer.rank});
}

// The panel's text, with what the automaton did said after the rest (or in
// the automaton's pane, while it is shown): the automaton's line stays in
// the page whatever the panel shows.
function showInInfo(html) {
  info.innerHTML = html;
  automatonPane.placeSays();
}

// The automaton's walk at the match shown (automaton.js); while stepping,
// F7 moves through it one byte at a time, underlining the bytes read.
const automatonSays = $("automaton-says");
const automatonPane = createAutomatonPane({
  section: $("automaton"), show: $("show-automaton"), strip: $("strip"), graph: $("graph"), stateInfo: $("state-info"),
  says: automatonSays, explanation: info, whole: $("whole"), zoomIn: $("zoom-in"), zoomOut: $("zoom-out"),
  byteOn: $("byte-on"), byteBack: $("byte-back"), saveSvg: $("save-svg"), savePng: $("save-png"),
}, {
  tables: automaton,
  walk,
  underline: (from, to) => markRange(editor, "cm-read", from, to),
  laidOut: () => editor.dispatch({effects: EditorView.scrollIntoView(editor.state.selection.main.head, {y: "center"})}),
  save: (blob, type) => download(blob, programs.savedNames().automaton[type]),
});
// The textbook build's narration beside lolex's, when asked for
// (compare.js); it runs apart, and lolex's panes never wait for it.
const comparison = createCompare({
  toggle: $("textbook"), pane: $("textbook-pane"), view: $("textbook-view"), says: $("textbook-says"), narration,
}, {compare});
function showAutomaton(shown, answer, step) {
  if (answer) automatonPane.show(shown.input, answer, Boolean(step)); else automatonPane.clear();
}

const stepper = createStepper($("stepper"), {
  explain: (offset) => (scan ? explain(scan.input, offset) : Promise.resolve(null)),
  caret: () => editor.state.selection.main.head,
  length: () => (scan ? scan.input.length : 0),
  fields: () => (scan ? scan.fields : new Int32Array(0)),
  speed: () => Number($("speed").value),
  none: (offset) => teach(offset),
  show(step) {
    stepShown = step;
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

// A promise settled in a task of its own, after those already waiting
// (a timer's would wait a second in a tab in the background).
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
    channel.port2.postMessage(null);
  });
}

// Scans the editor's text; while a scan runs, edits wait for the next one,
// so the panes follow typing at any size.
async function rescan() {
  if (scanning) return;
  scanning = true;
  try {
    for (let shown = -1; shown !== version;) {
      const mine = version;
      const input = programNow();
      let result = null;
      try {
        result = await scanFields(input);
      } catch (e) {
        if (mine === version) {
          // The panes and the rule table show no scan rather than another
          // program's.
          scan = null;
          showOutput(narration, new Uint8Array(0), [link.show(null)]);
          rulesPane.count({input, fields: new Int32Array(0)});
          comparison.update({input, output: new Uint8Array(0), failed: e.message});
          say("scan", "lolex stopped: " + e.message);
        }
      }
      if (mine !== version) continue;
      shown = mine;
      if (result) {
        unsay("scan");
        scan = {input, output: result.output, fields: result.fields};
        showOutput(narration, result.output, [link.show(result.fields)]);
        // The rest in a task of its own: on a large program, two tasks
        // that the page can be drawn between, not one twice as long.
        await nextTask();
        if (mine !== version) continue;
        rulesPane.count(scan);
        comparison.update(scan);
        stepper.reset();
        link.caretMoved(editor);
        if (link.current < 0) {  // the token explained is gone, and its walk
          showInInfo(pointAt);
          automatonPane.clear();
        }
      }
      document.body.dataset.scanned = String(version);  // for tests: the panes show this version
      offline ||= keepOffline(window) || "none";  // after the first narration, which it never delays
    }
  } finally {
    scanning = false;
  }
}

// A new scanner, in place of one that stopped, scans the program again,
// once for each version of it: not again when the new one stops on it too.
let rescanned = -1;
onRestart(() => {
  if (rescanned === version) return;
  rescanned = ++version;
  rescan();
});

// ---- The programs kept, links, examples, files ---------------------------------

// The editor's bytes, made once for each version of its text.
let made = {version: -1, bytes: null};
function programNow() {
  if (made.version !== version) made = {version, bytes: programBytes(editor.state)};
  return made.bytes;
}

// Writes `bytes` to a file named `name`, as a download.
function download(bytes, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
  a.download = name;
  a.click();
  URL.revokeObjectURL(a.href);
}
const save = () => download(programNow(), programs.savedNames().program);

const programs = createPrograms({
  put(bytes, example) {
    made = {version: version + 1, bytes};  // the text that this change makes: no need to read it back
    try { replaceProgram(editor, bytes); } catch (e) { made = {version: -1, bytes: null}; throw e; }  // none made
    examples.value = example;
  },
  bytes: programNow,
  examples: window.lolexExamples.map((e) => ({name: e.name, bytes: () => fromHex(e.hex)})),
  dialog: $("programs"), opener: $("open-programs"), save, download,
  // The view, for a link (view-link.js), once both panes show the program's scan.
  view: {...controlsOf(document), length: () => (scan ? scan.input.length : 0), fields: () => (scan ? scan.fields : []),
         caret: () => editor.state.selection.main.head, step: () => stepShown, moveCaret: window.lolex.moveCaret,
         stepAt: (offset) => { editor.dispatch({selection: {anchor: offset}}); return stepper.fromCaret(); },
         stepBytes: (delta) => automatonPane.subStep(delta),
         scanned: () => document.body.dataset.scanned === String(version),
         table: rulesEditor.edited, useTable: rulesEditor.use, exercise: exercise.hidden, startExercise: exercise.start,
         damagedTable: (reason) => say("table", `The link's program opens with the real table: ${reason}.`)},
});

$("link").addEventListener("click", () => programs.makeLink());

for (const example of window.lolexExamples) {
  const option = document.createElement("option");
  option.value = example.name;
  option.textContent = example.name;
  examples.append(option);
}
// An example is put in when one is chosen: with the pointer, or Enter on
// the list. The keys that move over the names (the arrows, a name's first
// letters) put nothing in, and the list names the program's example again
// when it loses the focus.
const MOVING = /^(Arrow(Up|Down|Left|Right)|Home|End|Page(Up|Down)|.)$/u;
let moving = false;  // the list's value is being changed by a key
let listed = "";     // what the list names while nothing else is chosen
function putExample() {
  const example = window.lolexExamples.find((e) => e.name === examples.value);
  if (!example) return;
  listed = example.name;
  if (sameBytes(fromHex(example.hex), programNow())) return;  // in already
  programs.openExample(example.name);
}
examples.addEventListener("keydown", (event) => {
  moving = !event.altKey && !event.ctrlKey && !event.metaKey && MOVING.test(event.key) && event.key !== " ";
  if (event.key === "Enter") { event.preventDefault(); putExample(); }
});
examples.addEventListener("keyup", () => { moving = false; });
examples.addEventListener("pointerdown", () => { moving = false; });
examples.addEventListener("change", () => { if (!moving) putExample(); });
examples.addEventListener("focus", () => { listed = examples.value; });
examples.addEventListener("blur", () => { examples.value = listed; });

async function openFile(file) {
  if (file) await programs.openFile(new Uint8Array(await file.arrayBuffer()), file.name);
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
$("save").addEventListener("click", save);
// The narration's bytes as the pane shows them, which are lolex's output.
$("save-narration").addEventListener("click", () =>
  download(narrationBytes(narration), programs.savedNames().narration));

$("wrap").addEventListener("change", (event) => {
  for (const view of [editor, narration]) setWrapping(view, event.target.checked);
});
textSizeControl($("text-size"), () => {
  for (const view of [editor, narration]) view.requestMeasure();
  automatonPane.resized();
});
themeControl($("theme"));
menuButton($("menu"), $("more"));
keyboardWays(editor, {hint: $("editor-hint"), explanation: info});

// The explanation folded away and back, where it lies over the panes.
const fold = $("fold");
fold.addEventListener("click", () => {
  const folded = $("explain").classList.toggle("folded");
  fold.setAttribute("aria-expanded", String(!folded));
  fold.textContent = folded ? "Show" : "Hide";
});

// The legend of the token colours.
const legend = $("kinds");
for (const kind of KINDS) {
  const item = document.createElement("li");
  item.className = "tk " + kindClass(kind);
  item.textContent = kind;
  legend.append(item);
}

// The program: a link's, else the one this tab had, else the last changed,
// else hello.lol.
(async () => {
  await programs.start();
  // Scanned once (a program put in is scanned as it comes; a link's view
  // is shown on that scan).
  if (document.body.dataset.scanned !== String(version)) rescan();
})();
