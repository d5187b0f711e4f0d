// SPDX-License-Identifier: MIT
// A line of a MiB of marks, and one of a MiB of one-byte tokens: wider than
// a pane scrolls across, so both panes wrap, the page says so by the wrap
// switch, and each draws a part of the line, wherever the pane is scrolled
// to or the cursor moved; the cursor moves a byte at a time through them,
// the narration's mark follows it, and typing at either end gives the
// bytes typed. A program with no such line is shown as the switch says.
"use strict";
const assert = require("node:assert/strict");

const HANG = 5 * 60 * 1000;
const size = 2 ** 20;
// A small part of the line: a pane draws what it shows and some way around.
const MOST_DRAWN = size / 16;

module.exports = async (t) => {
  const {page} = t;
  const editorContent = "#drop .cm-content";
  // What the panes draw: the number of characters (a mark is one), whether
  // each wraps, and whether what shows in the middle of each is drawn (not
  // a gap; a short program leaves it empty); whether the page says that lines are wrapped, and whether the
  // switch can be used.
  const drawn = () => page.evaluate(() => ({
    panes: ["#drop", "#narration"].map((pane) => {
      const scroller = document.querySelector(`${pane} .cm-scroller`), box = scroller.getBoundingClientRect();
      const lines = [...document.querySelectorAll(`${pane} .cm-line`)];
      const count = lines.reduce((n, line) => n + line.querySelectorAll(".cm-byte").length +
        [...line.childNodes].filter((n) => n.nodeType === 3).reduce((m, n) => m + n.length, 0) +
        [...line.querySelectorAll(".tk")].reduce((m, el) => m + [...el.childNodes].filter((n) => n.nodeType === 3)
          .reduce((k, n) => k + n.length, 0), 0), 0);
      const middle = document.elementFromPoint(box.left + scroller.clientWidth / 2, box.top + scroller.clientHeight / 2);
      return {count, wrapped: document.querySelector(`${pane} .cm-content`).classList.contains("cm-lineWrapping"),
              middle: middle && !middle.classList.contains("cm-gap") && middle.closest(".cm-line") ? "drawn" : "gap"};
    }),
    said: !document.getElementById("wrap-note").hidden,
    switchable: !document.getElementById("wrap").disabled,
  }));
  const shown = async (what, wide) => {
    const fits = (d) => d.said === wide && d.switchable === !wide && d.panes.every((pane) =>
      pane.wrapped === wide && (!wide || pane.middle === "drawn" && pane.count <= MOST_DRAWN));
    const got = await t.until(async () => fits(await drawn()));
    assert.ok(got, `${what}: ${JSON.stringify(await drawn())}`);
  };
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
    const program = Buffer.concat([Buffer.from("HAI "), Buffer.alloc(size, fill), Buffer.from(" KTHXBYE")]);
    await t.load(program);
    await t.waitForPane(t.native(program).output);
    await shown(`${what}, at the start`, true);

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
    await shown(`${what}, at the end`, true);
    await markFollows(`${what}, at the end`);
    await page.keyboard.type("!");
    const typed = Buffer.concat([program, Buffer.from("!")]);
    await t.waitForPane(t.native(typed).output);
    assert.ok((await t.inputOf(page)).equals(typed), `${what}: typed at the end`);
    await shown(`${what}, typed at the end`, true);

    // Scrolled to the middle of the line, the cursor still at the end.
    await page.evaluate(() => {
      for (const pane of ["#drop", "#narration"]) {
        const scroller = document.querySelector(`${pane} .cm-scroller`);
        scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
      }
    });
    await shown(`${what}, scrolled to the middle`, true);
    t.count("lines too wide to scroll across wrapped");
  }
  // With no such line left, the panes are as the switch says.
  await t.load(Buffer.from("HAI"));
  await shown("a short program", false);
};
