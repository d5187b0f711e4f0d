// SPDX-License-Identifier: MIT
// A line of a MiB of marks, and one of a MiB of one-byte tokens: each pane
// draws a few hundred of its characters, around what it shows and around
// the cursor, wherever the pane is scrolled to or the cursor moved; the
// cursor moves a byte at a time through them, and typing at either end
// gives the bytes typed.
"use strict";
const assert = require("node:assert/strict");

const HANG = 5 * 60 * 1000;
// Far fewer than the 2000 or so that the browser would lay out at every
// change, and enough for what a pane shows.
const MOST_DRAWN = 1200;

module.exports = async (t) => {
  const {page} = t;
  const editorContent = "#drop .cm-content";
  // What the panes draw: the number of characters (a mark is one), and
  // whether what shows in the middle of each pane is drawn (not a gap).
  const drawn = () => page.evaluate(() => ["#drop", "#narration"].map((pane) => {
    const scroller = document.querySelector(`${pane} .cm-scroller`), box = scroller.getBoundingClientRect();
    const lines = [...document.querySelectorAll(`${pane} .cm-line`)];
    const count = lines.reduce((n, line) => n + line.querySelectorAll(".cm-byte").length +
      [...line.childNodes].filter((n) => n.nodeType === 3).reduce((m, n) => m + n.length, 0) +
      [...line.querySelectorAll(".tk")].reduce((m, el) => m + [...el.childNodes].filter((n) => n.nodeType === 3)
        .reduce((k, n) => k + n.length, 0), 0), 0);
    // The first line's middle, at the pane's middle.
    const line = lines[0].getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + scroller.clientWidth / 2, line.top + line.height / 2);
    return {count, middle: middle && !middle.classList.contains("cm-gap") && middle.closest(".cm-line") ? "drawn" : "gap"};
  }));
  const waitForDrawn = (what) => page.waitForFunction(() => ["#drop", "#narration"].every((pane) => {
    const scroller = document.querySelector(`${pane} .cm-scroller`), box = scroller.getBoundingClientRect();
    const line = document.querySelector(`${pane} .cm-line`).getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + scroller.clientWidth / 2, line.top + line.height / 2);
    return middle && !middle.classList.contains("cm-gap") && middle.closest(".cm-line");
  }), {timeout: HANG}).catch(async () => assert.fail(`${what}: ${JSON.stringify(await drawn())}`));
  const caret = () => page.evaluate(() => window.lolex.caret());

  const size = 2 ** 20;
  for (const [what, fill] of [["a MiB of NUL bytes", 0x00], ["a MiB of dots", 0x2e]]) {
    const program = Buffer.concat([Buffer.from("HAI "), Buffer.alloc(size, fill), Buffer.from(" KTHXBYE")]);
    await t.load(program);
    await t.waitForPane(t.native(program).output);
    // (a change of the viewport is drawn in part in a task after it: until
    // then the pane may draw what CodeMirror draws, so what is checked is
    // the drawing that the pane settles on, not whatever one is read next)
    const bounded = async (where) => {
      await waitForDrawn(`${what}, ${where}`);
      let counts = [];
      await t.until(async () => (counts = await drawn()).every((pane) => pane.count <= MOST_DRAWN));
      const [program, narration] = counts;
      assert.ok(program.count <= MOST_DRAWN && narration.count <= MOST_DRAWN,
                `${what}, ${where}: characters drawn: ${program.count} and ${narration.count}`);
    };
    await bounded("at the start");

    // The cursor a byte at a time, into the marks and tokens.
    await page.focus(editorContent);
    await t.keys("Control", "Home");
    for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => window.lolex.caret() === 6, {timeout: HANG})
      .catch(async () => assert.fail(`${what}: the cursor is at ${await caret()}, not 6`));

    // To the end, and typing there.
    await t.keys("Control", "End");
    await page.waitForFunction((n) => window.lolex.caret() === n, {timeout: HANG}, program.length);
    await bounded("at the end");
    await page.keyboard.type("!");
    const typed = Buffer.concat([program, Buffer.from("!")]);
    await t.waitForPane(t.native(typed).output);
    assert.ok((await t.inputOf(page)).equals(typed), `${what}: typed at the end`);
    await bounded("typed at the end");

    // Scrolled to the middle of the line, the cursor still at the end.
    await page.evaluate(() => {
      for (const pane of ["#drop", "#narration"]) {
        const scroller = document.querySelector(`${pane} .cm-scroller`);
        scroller.scrollLeft = (scroller.scrollWidth - scroller.clientWidth) / 2;
      }
    });
    await bounded("scrolled to the middle");
    t.count("long lines drawn in part");
  }
  await t.load(Buffer.from("HAI"));
  // CodeMirror (6.44) draws a line wider than 2,000,000 pixels with its
  // gaps shrunk to that width, and a pane scrolled into the middle of such
  // a line moves its gaps by a million pixels at each pass of its measure
  // loop until the gap before what it shows is no wider than that: it then
  // warns that its loop did not settle. That is CodeMirror's own limit on
  // lines of a MiB, which the page cannot change from outside; these two
  // warnings, and nothing else, are taken back here.
  const wideLine = /^warn: (Measure loop restarted more than 5 times|Viewport failed to stabilize)( \(|$)/;
  for (let i = t.logged.length; i-- > 0;) if (wideLine.test(t.logged[i])) t.logged.splice(i, 1);
};
