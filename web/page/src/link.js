// SPDX-License-Identifier: MIT
// The two panes linked: each token of the program and its report in the
// narration share a colour by the token's rule (with a legend); pointing at
// either (the mouse, or the cursor moved onto it) highlights both and
// scrolls the other pane to it; clicking a report, or Enter on it, puts the
// editor's cursor on its token (a tap on a touch screen points at it).
// Colours are decorations of the visible part of each pane only, so a pane
// of any size costs the same.
import {StateEffect, StateField, EditorSelection, RangeSetBuilder} from "@codemirror/state";
import {EditorView, ViewPlugin, Decoration, WidgetType} from "@codemirror/view";
import {FIELDS, KINDS, fromOf, lengthOf, tokenCount, firstEndingAfter, tokenIndexAt, caretByte as byteAt}
  from "./tokens.js";

// The kinds shown in the legend, in the engine's order.
export {KINDS};
// The class of a token of kind `kind` (a name of KINDS), in the legend too.
export const kindClass = (kind) => "tk-" + kind.replace(/ /g, "-");

const setTokens = StateEffect.define();   // the fields of the scan that this pane shows, or null
const setCurrent = StateEffect.define();  // the token pointed at, or -1

// {fields, current, fresh}: fresh while the text is the one scanned.
const tokenField = StateField.define({
  create: () => ({fields: null, current: -1, fresh: false}),
  update(value, tr) {
    let next = value;
    if (tr.docChanged && value.fresh) next = {...next, fresh: false, current: -1};
    for (const e of tr.effects) {
      if (e.is(setTokens)) next = {fields: e.value, current: -1, fresh: true};
      else if (e.is(setCurrent)) next = {...next, current: e.value};
    }
    return next;
  },
});

class EmptyReport extends WidgetType {
  eq() { return true; }
  toDOM() {
    const span = document.createElement("span");
    span.className = "tk-empty on";
    span.setAttribute("aria-hidden", "true");
    return span;
  }
}
const emptyReport = Decoration.widget({widget: new EmptyReport(), side: 1});

function colours(side) {
  return ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = this.build(view); }
    update(update) {
      const before = update.startState.field(tokenField), now = update.state.field(tokenField);
      if (now.fresh && (before !== now || update.viewportChanged)) this.decorations = this.build(update.view);
      else if (update.docChanged) this.decorations = this.decorations.map(update.changes);
    }
    build(view) {
      const {fields, current, fresh} = view.state.field(tokenField);
      const builder = new RangeSetBuilder();
      if (!fresh || !fields) return builder.finish();
      for (const {from, to} of view.visibleRanges) {
        for (let i = firstEndingAfter(fields, side, from); i < tokenCount(fields); i++) {
          const start = fromOf(fields, side, i), length = lengthOf(fields, side, i);
          if (start >= to) break;
          if (length === 0) {
            if (i === current) builder.add(start, start, emptyReport);
            continue;
          }
          const cls = kindClass(KINDS[fields[i * FIELDS + 2]]) + (i === current ? " on" : "");
          builder.add(start, start + length, Decoration.mark({class: "tk " + cls, attributes: {"data-t": String(i)}}));
        }
      }
      return builder.finish();
    }
  }, {decorations: (plugin) => plugin.decorations});
}

// The extensions of the editor (side 0) and of the narration (side 3).
export const editorSide = 0, narrationSide = 3;
export function linkExtension(side) { return [tokenField, colours(side)]; }

// The panes' widths, as last seen: reading one after a change to either
// pane would make the browser lay them out first.
const widths = new WeakMap();
const widthOf = (view) => {
  if (!widths.has(view)) widths.set(view, view.scrollDOM.clientWidth);
  return widths.get(view);
};

// The effect that shows pane `view`'s range for token `i`: from its line's
// start when that much fits in the pane's width, else the whole range, else
// its start.
function scrollEffect(view, side, fields, i) {
  const from = fromOf(fields, side, i), to = from + lengthOf(fields, side, i);
  const line = view.state.doc.lineAt(from);
  const fits = (to - line.from + 4) * view.defaultCharacterWidth < widthOf(view);
  return EditorView.scrollIntoView(EditorSelection.range(to, fits ? line.from : from),
                                   {y: "nearest", yMargin: 24, xMargin: 24});
}

// Links `editor` and `narration`; onPoint(i, offset) is told of each token
// pointed at, and of the program's byte pointed at in it (its first byte
// when the narration was pointed at).
export function linkPanes(editor, narration, onPoint) {
  const panes = [[editor, editorSide], [narration, narrationSide]];
  const state = {fields: null, current: -1, from: null};  // from: the pane pointed in
  const fresh = (view) => view.state.field(tokenField).fresh;

  function highlight(i, from) {
    state.current = i;
    state.from = from;
    const effects = panes.map(([view, side]) =>
      [setCurrent.of(i), ...(i >= 0 && view !== from ? [scrollEffect(view, side, state.fields, i)] : [])]);
    panes.forEach(([view], k) => view.dispatch({effects: effects[k]}));
  }

  let pointedAt = -1;  // the program's byte last pointed at
  function point(i, from, offset) {
    if (!state.fields || !fresh(editor)) return;
    if (i >= 0 && (offset === undefined || from !== editor)) offset = fromOf(state.fields, editorSide, i);
    if (i === state.current && offset === pointedAt) return;
    pointedAt = offset;
    if (i !== state.current) highlight(i, from);
    if (i >= 0) onPoint(i, offset);
  }

  // The byte that the mouse is over: the character right of the position
  // nearest to it, or left of it; -1 for none, also past a line's end.
  function byteUnder(view, event) {
    const pos = view.posAtCoords({x: event.clientX, y: event.clientY});
    if (pos === null || !state.fields) return -1;
    const at = view.coordsAtPos(pos, 1);
    if (pos === view.state.doc.lineAt(pos).to) {
      const end = view.coordsAtPos(pos, -1);
      if (end && event.clientX > end.right) return -1;
    }
    return at && event.clientX < at.left && pos > 0 ? pos - 1 : pos;
  }
  const under = (view, side, event) => tokenIndexAt(state.fields, side, byteUnder(view, event));

  // The byte at the cursor, or before it at the end of a token.
  const caretByte = (view, side) => byteAt(state.fields, side, view.state.selection.main.head);
  const caretToken = (view, side) => tokenIndexAt(state.fields, side, caretByte(view, side));

  // Puts the editor's cursor on token i.
  function goToToken(i) {
    if (i < 0 || !state.fields) return;
    const pos = fromOf(state.fields, editorSide, i);
    editor.dispatch({selection: {anchor: pos}, effects: EditorView.scrollIntoView(pos, {y: "nearest", yMargin: 24})});
    editor.focus();
  }

  // A pane that changes size (as the panel below the panes grows with an
  // explanation) is scrolled to the token pointed at again.
  const resized = new ResizeObserver((entries) => {
    for (const [view] of panes) if (entries.some((e) => e.target === view.dom)) widths.set(view, view.scrollDOM.clientWidth);
    if (state.current < 0 || !state.fields || !fresh(editor)) return;
    const scrolls = panes.filter(([view]) => view !== state.from)
      .map(([view, side]) => [view, scrollEffect(view, side, state.fields, state.current)]);
    for (const [view, effect] of scrolls) view.dispatch({effects: effect});
  });
  for (const [view] of panes) resized.observe(view.dom);

  for (const [view, side] of panes) {
    view.contentDOM.addEventListener("mousemove", (event) => {
      const byte = byteUnder(view, event);
      const i = state.fields ? tokenIndexAt(state.fields, side, byte) : -1;
      if (i >= 0) point(i, view, byte);
    });
  }
  // A tap points at the report's token as the cursor put there does, and
  // leaves the focus in the narration: the editor's would open the
  // on-screen keyboard over the panes.
  let tapped = false;
  narration.contentDOM.addEventListener("pointerdown", (event) => { tapped = event.pointerType === "touch"; });
  narration.contentDOM.addEventListener("click", (event) => {
    if (!narration.state.selection.main.empty) return;  // a selection made for copying
    const i = under(narration, narrationSide, event);
    if (!tapped) goToToken(i);
    else if (i >= 0) point(i, narration);
  });

  // Enter in the narration: to the token of the report at the cursor.
  narration.contentDOM.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || !state.fields) return;
    event.preventDefault();
    goToToken(caretToken(narration, narrationSide));
  });

  return {
    // The tokens of a scan of the editor's text as it is: shown in the
    // editor now, and in the narration by the effect returned, which goes
    // with the narration's new text.
    show(fields) {
      state.fields = fields;
      state.current = -1;
      editor.dispatch({effects: setTokens.of(fields)});
      return setTokens.of(fields);
    },
    // The cursor moved in a pane: the token at it, when that pane has the focus.
    caretMoved(view) {
      if (!view.hasFocus || !state.fields || !fresh(editor)) return;
      const side = view === editor ? editorSide : narrationSide;
      const i = caretToken(view, side);
      if (i >= 0) point(i, view, caretByte(view, side));
    },
    // Highlights token i in both panes and shows it in each, as pointing at
    // it does, without telling onPoint (a step of the scan, which shows its
    // own match).
    highlight(i) { if (state.fields && fresh(editor)) highlight(i, null); },
    get current() { return state.current; },
  };
}
