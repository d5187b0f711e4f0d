// SPDX-License-Identifier: MIT
// The program's editor (CodeMirror): its text holds one character per byte
// (bytes.js), so it is exactly the program's bytes whatever is typed,
// pasted, dropped or opened; bytes without a letter of their own are shown
// as marks; copying gives the bytes as text. Undo covers every change, the
// programs put in whole (an example, a file) included.
import {EditorState, Text, Compartment, Transaction, Annotation, StateField, StateEffect, RangeSetBuilder, Prec}
  from "@codemirror/state";
import {EditorView, ViewPlugin, Decoration, MatchDecorator, WidgetType, keymap, lineNumbers} from "@codemirror/view";
import {history, historyKeymap, defaultKeymap, insertNewline, deleteCharBackwardStrict}
  from "@codemirror/commands";
import {MARKED, markOf, typedText, copiedText, linesOfBytes, bytesOfPieces} from "./bytes.js";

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
// change. It also scrolls across no more than 2,000,000 pixels of a line
// (its own gaps are no wider), and in a pane scrolled into the middle of a
// wider line its measure loop moves those gaps at every pass and does not
// settle. So a line longer than LONG is drawn here: its characters around
// what the pane shows and around the cursor, MARGIN either side, in steps
// of STEP so that scrolling and typing seldom move them, and gaps for the
// rest. The gaps are decorations of the state (longLineField), which
// CodeMirror counts as such: it sees only the characters drawn, and puts
// no gaps of its own in the line. A gap is as wide as its characters at
// the width of one, so that every character stands where it would, as
// long as the line is no wider than WIDEST pixels (every engine lays out
// that much; Firefox no more than about 17,900,000). A wider line has its
// gaps' characters narrowed to fit in that width: the character in the
// pane's middle is then the one at the scroll position over the narrowed
// line, or, near the cursor, the one that far from it at the width of
// one, and the part drawn around it is put where it shows there.
const LONG = 1024, MARGIN = 192, STEP = 64, WIDEST = 15000000;

class Gap extends WidgetType {
  constructor(from, to, width) { super(); this.from = from; this.to = to; this.width = width; }
  eq(other) { return other.from === this.from && other.to === this.to && other.width === this.width; }
  toDOM() {
    const span = document.createElement("span");
    span.className = "cm-gap";
    span.style.cssText = `display: inline-block; width: ${this.width}px; height: 1px`;
    span.setAttribute("aria-hidden", "true");
    return span;
  }
  // A character in the gap is where it would be drawn, in the line's height.
  coordsAt(dom, pos) {
    const gap = dom.getBoundingClientRect(), line = dom.closest(".cm-line")?.getBoundingClientRect() || gap;
    const x = gap.left + gap.width * pos / (this.to - this.from);
    return {left: x, right: x, top: line.top, bottom: line.bottom};
  }
  ignoreEvent() { return false; }
}

// What the pane measured: `x`, its middle, in pixels from where its lines
// start; `cw`, the width of a character; `half`, half its width in characters.
const measured = StateEffect.define();
const wrapped = StateEffect.define();  // whether the pane wraps its lines

// The width of a character in the gaps of long line `line`.
const gapWidth = (line, cw) => Math.min(cw, WIDEST / line.length);
// The character at `pos`, or before it, whose place in `line` is a multiple of STEP.
const stepOf = (line, pos) => line.from + Math.floor((pos - line.from) / STEP) * STEP;

// The character in the pane's middle on long line `line`, for the pane's
// measure `m` and the cursor at `head`.
function shownOn(line, m, head) {
  const w = gapWidth(line, m.cw), inLine = (pos) => Math.max(line.from, Math.min(line.to, pos));
  if (head >= line.from && head <= line.to) {
    const off = m.x - (head - line.from) * w;
    if (Math.abs(off) < (m.half + MARGIN) * m.cw) return inLine(head + Math.floor(off / m.cw));
  }
  return inLine(line.from + Math.floor(m.x / w));
}

// The parts of long line `line` to draw, [from, to, anchor] in order: around
// `shown` (the character in the pane's middle) and the ends of selection
// range `sel`, snapped to steps, those less than a step apart (or from the
// line's ends) joined. `anchor` is the character that places its part: the
// cursor's where the part holds it, else the step of `shown`, else the
// selection's other end.
function drawnParts(line, sel, shown, half) {
  const wanted = [[sel.head, sel.head], [sel.anchor, sel.anchor], [shown - half, shown + half, stepOf(line, shown)]]
    .map(([from, to, anchor = from], rank) => ({from, to, anchor, rank}))
    .filter(({from}, rank) => rank === 2 || from >= line.from && from <= line.to);
  const snapped = wanted.map((part) => ({...part,
    from: Math.max(line.from, stepOf(line, part.from - MARGIN)),
    to: Math.min(line.to, stepOf(line, part.to + MARGIN + STEP - 1))}))
    .sort((a, b) => a.from - b.from);
  const joined = [];
  for (const part of snapped) {
    const last = joined[joined.length - 1];
    if (!last || part.from > last.to + STEP) joined.push(part);
    else {
      last.to = Math.max(last.to, part.to);
      if (part.rank < last.rank) Object.assign(last, {anchor: part.anchor, rank: part.rank});
    }
  }
  if (joined[0].from - line.from < STEP) joined[0].from = line.from;
  if (line.to - joined[joined.length - 1].to < STEP) joined[joined.length - 1].to = line.to;
  return joined.map(({from, to, anchor}) => [from, to, anchor]);
}

// The gaps of long line `line`, added to `builder`.
function addGaps(builder, line, m, sel) {
  const w = gapWidth(line, m.cw);
  let at = line.from, px = 0;  // how far the line is placed, in characters and in pixels
  const gap = (to, width) => builder.add(at, to, Decoration.replace({widget: new Gap(at, to, Math.max(0, width))}));
  for (const [from, to, anchor] of drawnParts(line, sel, shownOn(line, m, sel.head), m.half)) {
    if (from > at) {
      const start = Math.max(px, (anchor - line.from) * w - (anchor - from) * m.cw);
      gap(from, start - px);
      px = start;
    }
    px += (to - from) * m.cw;
    at = to;
  }
  if (at < line.to) gap(line.to, line.length * w - px);
}

// The starts of the lines longer than LONG among those from `from`'s to
// `to`'s in `doc`, added to `starts`.
function longLinesIn(doc, from, to, starts) {
  let start = doc.lineAt(from).from, length = 0;
  for (const iter = doc.iterRange(start, doc.lineAt(to).to); !iter.next().done;) {
    if (!iter.lineBreak) length += iter.value.length;
    else {
      if (length > LONG) starts.push(start);
      start += length + 1;
      length = 0;
    }
  }
  if (length > LONG) starts.push(start);
  return starts;
}

// The pane's long lines (their starts, in order), its measure, whether it
// wraps, and the gaps drawn.
const longLineField = StateField.define({
  create: (state) => ({lines: longLinesIn(state.doc, 0, state.doc.length, []), measure: null, wraps: false,
                       deco: Decoration.none}),
  update(value, tr) {
    let {lines, measure, wraps} = value;
    if (tr.docChanged) {
      const doc = tr.newDoc, starts = [];
      for (const from of lines) {
        const line = doc.lineAt(tr.changes.mapPos(from));
        if (line.length > LONG) starts.push(line.from);
      }
      tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => longLinesIn(doc, fromB, toB, starts));
      lines = [...new Set(starts)].sort((a, b) => a - b);
    }
    for (const e of tr.effects) {
      if (e.is(measured)) measure = e.value;
      else if (e.is(wrapped)) wraps = e.value;
    }
    if (lines === value.lines && measure === value.measure && wraps === value.wraps && !tr.selection) return value;
    let deco = Decoration.none;
    if (measure && !wraps && lines.length) {
      const builder = new RangeSetBuilder(), sel = tr.newSelection.main;
      for (const from of lines) addGaps(builder, tr.newDoc.lineAt(from), measure, sel);
      deco = builder.finish();
    }
    return {lines, measure, wraps, deco};
  },
  provide: (field) => Prec.highest(EditorView.decorations.from(field, (value) => value.deco)),
});

// Measures the pane after each scroll and change of its geometry, and
// gives the measure to longLineField where a long line that it shows
// would be drawn around another step.
const longLines = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.next = null;  // the last measure
    // What the pane shows is read in CodeMirror's measure phase, where no
    // update may be made: a step moved redraws in a task of its own, after.
    // A change of the geometry, which an update tells of, is measured in a
    // task after that update too: asked for inside it, from the measure
    // phase's own update, it would start that phase again.
    this.redraw = 0;
    this.remeasure = 0;
    this.redrawLater = () => {
      if (!this.redraw) this.redraw = setTimeout(() => {
        this.redraw = 0;
        view.dispatch({effects: measured.of(this.next)});
      }, 0);
    };
    this.onScroll = () => view.requestMeasure({key: this, read: () => this.measure(), write: (moved) => {
      if (moved) this.redrawLater();
    }});
    this.measureLater = () => {
      if (!this.remeasure) this.remeasure = setTimeout(() => {
        this.remeasure = 0;
        this.onScroll();
      }, 0);
    };
    view.scrollDOM.addEventListener("scroll", this.onScroll, {passive: true});
    this.measureLater();
  }
  update(update) {
    if (update.geometryChanged) this.measureLater();
  }
  // Reads the pane's measure; true for the first, and where the pane holds
  // long lines and draws one in view around another step, or draws them at
  // another width.
  measure() {
    const view = this.view, {measure: before, wraps, lines} = view.state.field(longLineField);
    const line = view.contentDOM.querySelector(".cm-line"), width = view.scrollDOM.clientWidth;
    if (wraps || !line || !width) return false;
    const cw = view.defaultCharacterWidth, start = line.getBoundingClientRect().left +
      parseFloat(getComputedStyle(line).paddingLeft);
    const m = this.next = {x: view.scrollDOM.getBoundingClientRect().left + width / 2 - start, cw,
                           half: Math.ceil(width / 2 / cw)};
    if (!before) return true;
    if (!lines.length) return false;
    if (before.cw !== m.cw || before.half !== m.half) return true;
    const head = view.state.selection.main.head;
    for (const {from, to} of view.visibleRanges) {
      for (let pos = from; pos <= to;) {
        const line = view.state.doc.lineAt(pos);
        if (line.length > LONG && stepOf(line, shownOn(line, before, head)) !== stepOf(line, shownOn(line, m, head)))
          return true;
        pos = line.to + 1;
      }
    }
    return false;
  }
  destroy() {
    clearTimeout(this.redraw);
    clearTimeout(this.remeasure);
    this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
  }
});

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
  view.dispatch({effects: [wrapping.reconfigure(on ? EditorView.lineWrapping : []), wrapped.of(on)]});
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

// The program's bytes, and a text of an editor holding `bytes`: made line
// by line, so that a large program is never held as one text besides.
export const programBytes = (state) => bytesOfPieces(state.doc, state.doc.length);
const textOf = (bytes) => Text.of(linesOfBytes(bytes));

// Puts `bytes` in as the whole program, a program of its own: the undo
// history starts again with it (an undo never brings another program's
// text into this one).
const historyPlace = new Compartment();
export function replaceProgram(view, bytes) {
  view.dispatch({
    changes: {from: 0, to: view.state.doc.length, insert: textOf(bytes)},
    selection: {anchor: 0}, scrollIntoView: true, userEvent: "load",
    effects: historyPlace.reconfigure([]),
  });
  view.dispatch({effects: historyPlace.reconfigure(history())});
}

// What both panes are made of: one character per byte on lines ended by a
// line feed, the byte marks, copying as bytes, the look, the wrap switch.
export const paneBase = [lineSeparator, copyBytes, longLineField, longLines, byteMarks, paneTheme, wrapping.of([])];

// The editor in `parent`, holding `bytes`; `extensions` add to it (the
// panes' linking). A file dropped onto it is its parent's to take.
export function createEditor(parent, {bytes, label, extensions = []}) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: textOf(bytes),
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
