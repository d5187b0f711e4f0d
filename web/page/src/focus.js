// SPDX-License-Identifier: MIT
// The keyboard's ways in and out of the editor, where Tab types a tab: a
// hint beside the editor says how to leave it while it has the focus; the
// editor reached with Tab (or Shift+Tab) lets Tab move on, in CodeMirror's
// tab-focus mode, until a key is pressed in it or it is clicked; F6 moves
// the focus from anywhere to the explanation, and from there back to the
// editor.
const TYPING = "Escape, then Tab, leaves · F6: the explanation";
const PASSING = "Tab moves on until you type or click · F6: the explanation";
const SOFT = ["Tab", "Escape", "Shift", "Control", "Alt", "Meta", "CapsLock"];  // keys that leave the mode on

export function keyboardWays(editor, {hint, explanation}) {
  let tabbed = false;   // the last key pressed anywhere was Tab
  let passing = false;  // the editor lets Tab move on
  const show = () => { hint.textContent = editor.hasFocus ? (passing ? PASSING : TYPING) : ""; };
  // An interval already past ends the mode for now, and leaves the one
  // that Ctrl-M sets as it is.
  const typeTabs = () => { passing = false; editor.setTabFocusMode(-1); show(); };

  addEventListener("keydown", (event) => { tabbed = event.key === "Tab"; }, true);
  addEventListener("pointerdown", () => { tabbed = false; }, true);
  const content = editor.contentDOM;
  content.addEventListener("focus", () => {
    passing = tabbed;
    if (passing) editor.setTabFocusMode(2 ** 40);  // until a key other than Tab, or a click
    show();
  });
  content.addEventListener("blur", show);
  content.addEventListener("keydown", (event) => { if (passing && !SOFT.includes(event.key)) typeTabs(); });
  editor.dom.addEventListener("pointerdown", () => { if (passing) typeTabs(); });

  addEventListener("keydown", (event) => {
    if (event.key !== "F6" || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    if (explanation.contains(document.activeElement)) editor.focus(); else explanation.focus();
  });
}
