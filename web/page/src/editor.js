// SPDX-License-Identifier: MIT
// The program's editor (CodeMirror): its text holds one character per byte
// (bytes.js), so it is exactly the program's bytes whatever is typed,
// pasted, dropped or opened; bytes without a letter of their own are shown
// as marks; copying gives the bytes as text. Undo covers every change, the
// programs put in whole (an example, a file) included.
import {EditorState, Compartment, Transaction, Annotation, StateField, StateEffect, RangeSetBuilder, Prec}
  from "@codemirror/state";
import {EditorView, ViewPlugin, Decoration, MatchDecorator, WidgetType, keymap, lineNumbers} from "@codemirror/view";
import {history, historyKeymap, defaultKeymap, insertNewline, deleteCharBackwardStrict}
  from "@codemirror/commands";
import {MARKED, markOf, typedText, copiedText, textOfBytes, bytesOfText} from "./bytes.js";

// ---- Marks for bytes without a letter (both panes) ----------------------

class ByteMark extends WidgetType {
  constructor(byte) { super(); this.byte = byte; }
  eq(other) { return other.byte === this.byte; }
  toDOM() {
    const mark = markOf(this.byte);
    const span = document.createElement("span");
    span.className = mark.symbol ? "cm-byte" : "cm-byte cm-byte-hex";
    span.textContent = mark.text;
    span.title = mark.name;
    return span;
  }
}
const markDecorations = [];
for (let b = 0; b < 256; b++) markDecorations[b] = Decoration.replace({widget: new ByteMark(b)});
const marker = new MatchDecorator({regexp: MARKED, decoration: (m) => markDecorations[m[0].charCodeAt(0)]});

// Only the visible part of the text is searched (MatchDecorator).
const byteMarks = ViewPlugin.fromClass(class {
  constructor(view) { this.decorations = marker.createDeco(view); }
  update(update) { this.decorations = marker.updateDeco(update, this.decorations); }
}, {
  decorations: (plugin) => plugin.decorations,
  provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.decorations || Decoration.none),
});

// ---- Long lines (both panes) -----------------------------------------------

// CodeMirror draws a line that does not wrap from 2000 characters before
// what the pane shows to 2000 after it; on a line of marks or of tokens
// that is thousands of elements, which the browser lays out again at every
// change. A line longer than LONG is drawn here around what the pane shows
// and around the cursor only, MARGIN characters either side, in steps of
// STEP so that scrolling and typing seldom move them; the rest of what
// CodeMirror draws of it is gaps as wide as their characters at the width
// of one (as CodeMirror counts its own gaps, so the parts drawn stay where
// they would be).
const LONG = 1024, MARGIN = 192, STEP = 64;

class Gap extends WidgetType {
  constructor(from, width) { super(); this.from = from; this.width = width; }
  eq(other) { return other.from === this.from && other.width === this.width; }
  toDOM() {
    const span = document.createElement("span");
    span.className = "cm-gap";
    span.dataset.from = String(this.from);
    span.style.cssText = `display: inline-block; width: ${this.width}px; height: 1px`;
    span.setAttribute("aria-hidden", "true");
    return span;
  }
  ignoreEvent() { return false; }
}

const scrolled = StateEffect.define();  // the pane shows other characters of its long lines

// The parts of long line `line` to draw, within CodeMirror's range [from,
// to] of it: [from, to] ranges in order, around `shown` (the character in
// the pane's middle) and the cursor.
function drawnParts(view, line, range, shown, halfWidth) {
  const sel = view.state.selection.main;
  const parts = [[shown - halfWidth, shown + halfWidth]];
  for (const at of new Set([sel.anchor, sel.head])) if (at >= range.from && at <= range.to) parts.push([at, at]);
  const snapped = parts.map(([from, to]) => [
    Math.max(range.from, line.from + Math.floor((from - line.from - MARGIN) / STEP) * STEP),
    Math.min(range.to, line.from + Math.ceil((to - line.from + MARGIN) / STEP) * STEP)])
    .filter(([from, to]) => from < to).sort((a, b) => a[0] - b[0]);
  const joined = [];
  for (const [from, to] of snapped) {
    const last = joined[joined.length - 1];
    if (last && from <= last[1] + STEP) last[1] = Math.max(last[1], to); else joined.push([from, to]);
  }
  return joined;
}

const longLines = Prec.highest(ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.shown = new Map();  // a long line's start -> the character in the pane's middle, as measured
    this.width = 2000;       // the pane's, as measured
    this.decorations = this.build();
    // What the pane shows is read in CodeMirror's measure phase, where no
    // update may be made: a step moved redraws in a task of its own, after.
    // A change of the geometry, which an update tells of, is measured in a
    // task after that update too: asked for inside it, from the measure
    // phase's own update, it would start that phase again.
    // So is a change of the viewport redrawn: drawn inside the measure
    // phase, where CodeMirror changes the viewport, it would change what
    // CodeMirror measures, and the phase would not settle.
    this.redraw = 0;
    this.remeasure = 0;
    this.redrawLater = () => {
      if (!this.redraw) this.redraw = setTimeout(() => {
        this.redraw = 0;
        view.dispatch({effects: scrolled.of(null)});
      }, 0);
    };
    this.onScroll = () => view.requestMeasure({key: this, read: () => this.measure(), write: (moved) => {
      if (moved) this.redrawLater();
    }});
    view.scrollDOM.addEventListener("scroll", this.onScroll, {passive: true});
  }
  update(update) {
    if (update.docChanged) {
      const shown = new Map();
      for (const [from, at] of this.shown) shown.set(update.changes.mapPos(from), update.changes.mapPos(at));
      this.shown = shown;
    }
    if (update.docChanged || update.selectionSet ||
        update.transactions.some((tr) => tr.effects.some((e) => e.is(scrolled)))) this.decorations = this.build();
    else if (update.viewportChanged || update.geometryChanged) this.redrawLater();
    if (update.geometryChanged && !this.remeasure) this.remeasure = setTimeout(() => {
      this.remeasure = 0;
      this.onScroll();
    }, 0);
  }
  // The long lines drawn, each with CodeMirror's range of it.
  longRanges() {
    const view = this.view, ranges = [];
    if (view.lineWrapping) return ranges;
    for (const {from, to} of view.visibleRanges) {
      for (let pos = from; pos <= to;) {
        const line = view.state.doc.lineAt(pos);
        if (line.length > LONG) ranges.push({line, from: Math.max(from, line.from), to: Math.min(to, line.to)});
        pos = line.to + 1;
      }
    }
    return ranges;
  }
  // Reads which character is in the middle of the pane on each long line,
  // in what is drawn or in a gap; true where that moved by a step.
  measure() {
    const view = this.view, box = view.scrollDOM.getBoundingClientRect();
    this.width = view.scrollDOM.clientWidth || this.width;
    const x = box.left + view.scrollDOM.clientWidth / 2, cw = view.defaultCharacterWidth;
    let moved = false;
    for (const {line} of this.longRanges()) {
      const block = view.lineBlockAt(line.from);
      const y = view.documentTop + block.top + Math.min(block.height / 2, view.defaultLineHeight / 2);
      let at = null;
      const lineDOM = view.domAtPos(line.from).node;
      const element = lineDOM.nodeType === 1 ? lineDOM.closest(".cm-line") : lineDOM.parentElement?.closest(".cm-line");
      for (const gap of element ? element.querySelectorAll(".cm-gap") : []) {
        const r = gap.getBoundingClientRect();
        if (x >= r.left && x < r.right) at = Number(gap.dataset.from) + Math.floor((x - r.left) / cw);
      }
      if (at === null) at = view.posAtCoords({x, y}, false);
      const before = this.shown.get(line.from);
      if (before === undefined || Math.floor((at - line.from) / STEP) !== Math.floor((before - line.from) / STEP)) moved = true;
      this.shown.set(line.from, at);
    }
    return moved;
  }
  build() {
    const view = this.view, builder = new RangeSetBuilder(), cw = view.defaultCharacterWidth;
    const halfWidth = Math.ceil(this.width / 2 / cw);
    const gap = (from, to) => builder.add(from, to, Decoration.replace({widget: new Gap(from, (to - from) * cw)}));
    for (const range of this.longRanges()) {
      const {line} = range;
      const shown = this.shown.get(line.from) ?? line.from + halfWidth;
      let at = range.from;
      for (const [from, to] of drawnParts(view, line, range, shown, halfWidth)) {
        if (from - at >= STEP) gap(at, from);
        at = Math.max(at, to);
      }
      if (range.to - at >= STEP) gap(at, range.to);
    }
    return builder.finish();
  }
  destroy() {
    clearTimeout(this.redraw);
    clearTimeout(this.remeasure);
    this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
  }
}, {decorations: (plugin) => plugin.decorations}));

// The colours of the page (page.css's variables), light or dark.
const paneTheme = EditorView.theme({
  "&": {height: "100%", color: "var(--text)", backgroundColor: "var(--pane)"},
  "&.cm-focused": {outline: "none"},  // the pane shows the focus (page.css)
  ".cm-scroller": {fontFamily: "var(--mono)", fontSize: "15px", lineHeight: "1.5"},
  ".cm-content": {caretColor: "var(--text)", padding: "0.4rem 0"},
  ".cm-gutters": {backgroundColor: "var(--pane)", color: "var(--muted)", borderRight: "1px solid var(--line)"},
  ".cm-cursor, .cm-dropCursor": {borderLeftColor: "var(--text)", borderLeftWidth: "2px"},
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
    {backgroundColor: "var(--selection)"},
});

// The "wrap lines" switch, for either pane.
const wrapping = new Compartment();
export function setWrapping(view, on) {
  view.dispatch({effects: wrapping.reconfigure(on ? EditorView.lineWrapping : [])});
}

const lineSeparator = EditorState.lineSeparator.of("\n");  // a CR is a byte of its line

// ---- Bytes in, bytes out -------------------------------------------------

// What a copy or a drag gave last: pasting or dropping that text puts back
// the bytes it came from, even those that are no UTF-8.
let lastCopy = {text: null, chars: null};

const copyBytes = EditorView.clipboardOutputFilter.of((chars) => {
  const text = copiedText(chars);
  lastCopy = {text, chars};
  return text;
});

// What the user types, pastes or drops becomes its UTF-8 bytes. The
// editor's own commands keep the bytes they put in as they are: a line
// copied ("input.copyline"). A selection moved by dragging ("move.drop")
// comes as the text its drag gave (copyBytes), which becomes its bytes
// again. A composition (a dead key, an input method) goes in as the
// browser shows it, and its text becomes bytes when it ends (below).
const again = (tr) => ["input.paste", "input.drop", "move.drop"].some((event) => tr.isUserEvent(event));
const fromOutside = (tr) => tr.isUserEvent("input.type") || again(tr);
// Firefox types a character beyond U+FFFF from a key (an emoji) as two
// insertions, one for each half of its UTF-16 pair: the first half waits,
// out of the text, for the second, typed where the first would have ended.
let waitingHalf = null;  // {at, half}
const inputAsBytes = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged) return tr;
  const half = waitingHalf;
  waitingHalf = null;
  if (!fromOutside(tr) || tr.isUserEvent("input.type.compose")) return tr;
  const copied = again(tr), typing = tr.isUserEvent("input.type");
  let changed = false, changes = 0;
  tr.changes.iterChanges(() => changes++);
  const specs = [];
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    let text = inserted.toString();
    if (typing && changes === 1) {
      if (half && fromA === half.at && toA === fromA && /^[\udc00-\udfff]/.test(text)) text = half.half + text;
      if (/[\ud800-\udbff]$/.test(text)) {
        const first = text.slice(-1);
        text = text.slice(0, -1);
        waitingHalf = {at: fromA + typedText(text).length, half: first};
        changed = true;
      }
    }
    const chars = copied && text === lastCopy.text ? lastCopy.chars : typedText(text);
    if (chars !== text) changed = true;
    specs.push({from: fromA, to: toA, insert: chars});
  });
  if (!changed) return tr;
  const bytes = tr.startState.changes(specs);
  return {
    changes: bytes, selection: tr.startState.selection.map(bytes, 1), scrollIntoView: tr.scrollIntoView,
    userEvent: tr.annotation(Transaction.userEvent),
  };
});

// ---- Compositions ---------------------------------------------------------

// The text that compositions put in and that is not bytes yet: [from, to]
// ranges, in order. An edit inside a range's edges leaves it, one that
// replaces it (the composition going on) takes its place.
const composedBytes = Annotation.define();
const composedField = StateField.define({
  create: () => [],
  update(ranges, tr) {
    if (tr.annotation(composedBytes)) return [];
    if (!tr.docChanged) return ranges;
    const next = ranges.map(([from, to]) => [tr.changes.mapPos(from, 1), tr.changes.mapPos(to, -1)])
      .filter(([from, to]) => to > from);
    if (tr.isUserEvent("input.type.compose")) {
      tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => { if (toB > fromB) next.push([fromB, toB]); });
      next.sort((a, b) => a[0] - b[0]);
    }
    return next;
  },
});

// When the composition has ended: its text as bytes, in the same step of
// the history as the composition.
function composedToBytes(view) {
  const ranges = view.state.field(composedField);
  if (!ranges.length || view.composing) return;
  const joined = [];  // ranges that touch or overlap, as one
  for (const [from, to] of ranges) {
    const last = joined[joined.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to); else joined.push([from, to]);
  }
  const changes = joined.map(([from, to]) => ({from, to, insert: typedText(view.state.sliceDoc(from, to))}));
  view.dispatch({changes, userEvent: "input.type.compose", annotations: composedBytes.of(true)});
}
const compositions = [
  composedField,
  ViewPlugin.fromClass(class {
    update(update) {
      if (update.state.field(composedField).length && !update.view.composing)
        setTimeout(() => composedToBytes(update.view), 0);
    }
  }),
  EditorView.domEventHandlers({compositionend(_event, view) { setTimeout(() => composedToBytes(view), 0); }}),
];

// Tab types a tab byte (Escape then Tab leaves the editor, as in any
// CodeMirror editor); Enter and Shift-Enter type a line feed and nothing
// more; Backspace takes one byte back, in an indentation too.
const typeTab = (view) => {
  view.dispatch({...view.state.replaceSelection("\t"), scrollIntoView: true, userEvent: "input.type"});
  return true;
};

// The program's bytes.
export function programBytes(state) { return bytesOfText(state.doc.sliceString(0)); }

// Puts `bytes` in as the whole program, a program of its own: the undo
// history starts again with it (an undo never brings another program's
// text into this one).
const historyPlace = new Compartment();
export function replaceProgram(view, bytes) {
  view.dispatch({
    changes: {from: 0, to: view.state.doc.length, insert: textOfBytes(bytes)},
    selection: {anchor: 0}, scrollIntoView: true, userEvent: "load",
    effects: historyPlace.reconfigure([]),
  });
  view.dispatch({effects: historyPlace.reconfigure(history())});
}

// What both panes are made of: one character per byte on lines ended by a
// line feed, the byte marks, copying as bytes, the look, the wrap switch.
export const paneBase = [lineSeparator, copyBytes, longLines, byteMarks, paneTheme, wrapping.of([])];

// The editor in `parent`, holding `bytes`; `extensions` add to it (the
// panes' linking). A file dropped onto it is its parent's to take.
export function createEditor(parent, {bytes, label, extensions = []}) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: textOfBytes(bytes),
      extensions: [
        ...paneBase, historyPlace.of(history()), inputAsBytes, compositions,
        lineNumbers(),
        keymap.of([{key: "Tab", run: typeTab}, {key: "Enter", run: insertNewline, shift: insertNewline},
                   {key: "Backspace", run: deleteCharBackwardStrict, shift: deleteCharBackwardStrict},
                   ...defaultKeymap, ...historyKeymap]),
        EditorView.contentAttributes.of({"aria-label": label, "aria-describedby": "keys", tabindex: "0", spellcheck: "false",
                                         autocorrect: "off", autocapitalize: "off"}),
        ...extensions,
      ],
    }),
  });
}
