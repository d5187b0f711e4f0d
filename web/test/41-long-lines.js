// SPDX-License-Identifier: MIT
// A line of a MiB of marks, and one of a MiB of one-byte tokens: each pane
// draws a few hundred of its characters, around what it shows and around
// the cursor, wherever the pane is scrolled to or the cursor moved; the
// cursor moves a byte at a time through them, the narration's mark follows
// it, and typing at either end gives the bytes typed. Such a line is far
// wider than CodeMirror scrolls across by itself (2,000,000 pixels): both
// panes scrolled into its middle settle there with nothing on the console,
// which `wideLine` checks in every engine (the main checks call it too).
"use strict";
const assert = require("node:assert/strict");

const HANG = 5 * 60 * 1000;
// Far fewer than the 2000 or so that the browser would lay out at every
// change, and enough for what a pane shows.
const MOST_DRAWN = 1200;
const MIB = 2 ** 20;
const longLine = (fill, size = MIB) => Buffer.concat([Buffer.from("HAI "), Buffer.alloc(size, fill), Buffer.from(" KTHXBYE")]);

// What the panes draw: the number of characters (a mark is one), and
// whether what shows in the middle of each pane on its last line (the long
// one) is drawn, not a gap. Given `most`, null until both draw their middle
// and at most `most` characters.
function drawn(most) {
  const panes = ["#drop", "#narration"].map((pane) => {
    const scroller = document.querySelector(`${pane} .cm-scroller`), box = scroller.getBoundingClientRect();
    const lines = [...document.querySelectorAll(`${pane} .cm-line`)];
    const count = lines.reduce((n, line) => n + line.querySelectorAll(".cm-byte").length +
      [...line.childNodes].filter((n) => n.nodeType === 3).reduce((m, n) => m + n.length, 0) +
      [...line.querySelectorAll(".tk")].reduce((m, el) => m + [...el.childNodes].filter((n) => n.nodeType === 3)
        .reduce((k, n) => k + n.length, 0), 0), 0);
    const line = lines[lines.length - 1].getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + scroller.clientWidth / 2, line.top + line.height / 2);
    return {count, middle: middle && !middle.classList.contains("cm-gap") && middle.closest(".cm-line") ? "drawn" : "gap"};
  });
  return most === undefined || panes.every((pane) => pane.middle === "drawn" && pane.count <= most) ? panes : null;
}

// Waits until both panes draw what shows in their middle, and at most
// MOST_DRAWN characters. (A change of what the pane shows is drawn in a
// task after it: until then the pane may draw a part that it then moves.)
async function bounded(page, what) {
  await page.waitForFunction(drawn, {timeout: HANG}, MOST_DRAWN)
    .catch(async () => assert.fail(`${what}: ${JSON.stringify(await page.evaluate(drawn))}`));
}

// Both panes scrolled to the middle of their long line.
const toTheMiddle = (page) => page.evaluate(() => {
  for (const pane of ["#drop", "#narration"]) {
    const scroller = document.querySelector(`${pane} .cm-scroller`);
    scroller.scrollLeft = (scroller.scrollWidth - scroller.clientWidth) / 2;
  }
});

// A MiB of dots on one line, and two MiB (wider than the page draws a line
// at the width of its characters): both panes scrolled into its middle, and
// the cursor put at its end, draw what shows there (the console is checked
// by the caller).
async function wideLine({page, load, waitForPane, native, count}) {
  for (const mib of [1, 2]) {
    const program = longLine(0x2e, mib * MIB), what = `${mib} MiB of dots`;
    await load(program);
    await waitForPane(native(program).output);
    await toTheMiddle(page);
    await bounded(page, `${what}, scrolled to the middle`);
    await page.focus("#drop .cm-content");
    await page.keyboard.down("Control");
    await page.keyboard.press("End");
    await page.keyboard.up("Control");
    await page.waitForFunction((n) => window.lolex.caret() === n, {timeout: HANG}, program.length);
    await bounded(page, `${what}, at the end`);
    count("wide lines scrolled across");
  }
}

module.exports = async (t) => {
  const {page} = t;
  const editorContent = "#drop .cm-content";
  const caret = () => page.evaluate(() => window.lolex.caret());
  // The token at the cursor is marked in the narration, where that pane shows.
  const markFollows = async (what) => {
    const seen = () => page.evaluate(() => {
      const at = document.querySelector("#drop .tk.on"), mark = document.querySelector("#narration .tk.on");
      if (!at || !mark || at.dataset.t !== mark.dataset.t) return false;
      const box = document.querySelector("#narration .cm-scroller").getBoundingClientRect();
      const r = mark.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom && r.right > box.left && r.left < box.right;
    });
    assert.ok(await t.until(seen), `${what}: the narration's mark is not where that pane shows`);
  };

  // (a NUL byte is no token: nothing is marked at one)
  for (const [what, fill, token] of [["a MiB of NUL bytes", 0x00, false], ["a MiB of dots", 0x2e, true]]) {
    const program = longLine(fill);
    await t.load(program);
    await t.waitForPane(t.native(program).output);
    await bounded(page, `${what}, at the start`);

    // The cursor a byte at a time, into the marks and tokens.
    await page.focus(editorContent);
    await t.keys("Control", "Home");
    for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => window.lolex.caret() === 6, {timeout: HANG})
      .catch(async () => assert.fail(`${what}: the cursor is at ${await caret()}, not 6`));
    if (token) await markFollows(`${what}, at byte 6`);

    // To the end, and typing there.
    await t.keys("Control", "End");
    await page.waitForFunction((n) => window.lolex.caret() === n, {timeout: HANG}, program.length);
    await bounded(page, `${what}, at the end`);
    await markFollows(`${what}, at the end`);
    await page.keyboard.type("!");
    const typed = Buffer.concat([program, Buffer.from("!")]);
    await t.waitForPane(t.native(typed).output);
    assert.ok((await t.inputOf(page)).equals(typed), `${what}: typed at the end`);
    await bounded(page, `${what}, typed at the end`);

    // Scrolled to the middle of the line, the cursor still at the end.
    await toTheMiddle(page);
    await bounded(page, `${what}, scrolled to the middle`);
    t.count("long lines drawn in part");
  }
  await wideLine(t);
  await t.load(Buffer.from("HAI"));
};
module.exports.wideLine = wideLine;
