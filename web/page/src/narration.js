// SPDX-License-Identifier: MIT
// The narration pane: a read-only CodeMirror view of the bytes that the
// scanner wrote, one character per byte, with the editor's byte marks. The
// cursor moves in it (for the keyboard), the text does not change by hand;
// copying gives the bytes as text, as in the editor.
import {EditorState, Text} from "@codemirror/state";
import {EditorView, keymap} from "@codemirror/view";
import {defaultKeymap} from "@codemirror/commands";
import {paneBase} from "./editor.js";
import {linesOfBytes} from "./bytes.js";

const shownBytes = new WeakMap();  // view -> the output it shows

export function createNarration(parent, {label, extensions = []}) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        ...paneBase, EditorState.readOnly.of(true),
        keymap.of(defaultKeymap),
        // A cursor for the keyboard, and no on-screen keyboard for a tap.
        EditorView.contentAttributes.of({"aria-label": label, tabindex: "0", inputmode: "none"}),
        ...extensions,
      ],
    }),
  });
  shownBytes.set(view, new Uint8Array(0));
  return view;
}

export function narrationBytes(view) { return shownBytes.get(view); }

// A transaction that shows `output` in the pane: it replaces only the part
// that differs from what the pane shows, so the pane stays where it was.
export function showOutput(view, output, effects = []) {
  const old = shownBytes.get(view);
  const most = Math.min(old.length, output.length);
  let head = 0;
  while (head < most && old[head] === output[head]) head++;
  let tail = 0;
  while (tail < most - head && old[old.length - 1 - tail] === output[output.length - 1 - tail]) tail++;
  shownBytes.set(view, output);
  view.dispatch({
    changes: {from: head, to: old.length - tail, insert: Text.of(linesOfBytes(output.subarray(head, output.length - tail)))},
    effects,
  });
}
