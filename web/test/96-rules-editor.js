// SPDX-License-Identifier: MIT
// The Rules editor: opened from the Rules pane, it holds the teaching
// table; a pattern changed scans the program with the edited table and
// says where it parts from lolex; a pattern that cannot be read is named;
// a row moved and removed; back to the real table in one step.
"use strict";
const assert = require("node:assert/strict");

module.exports = async ({page, load, count, ranks, until}) => {
  const {WORD, RANKS, phraseRank} = ranks;
  await load(Buffer.from("HAI 12\nKTHXBYE\n"));
  await page.click("#edit-rules");
  const says = () => page.$eval("#rules-editor .says", (p) => p.textContent);
  const waitSays = async (text) => assert.ok(await until(async () => (await says()).includes(text)),
                                            `the editor says ${text}, not ${await says()}`);
  await waitSays("scans this program as lolex does");
  assert.equal(await page.$$eval("#rules-editor tbody tr", (rows) => rows.length), RANKS);
  assert.ok(await page.$eval("#rules-editor .back", (b) => b.disabled));

  // A pattern changed: HAI is then a word.
  const hai = phraseRank("HAI");
  const setPattern = async (rank, text) => {
    const field = `#rules-editor tbody tr:nth-child(${rank}) input.pattern`;
    await page.$eval(field, (input, text) => {
      input.value = text;
      input.dispatchEvent(new Event("change"));
    }, text);
  };
  await setPattern(hai, '"HAIX"');
  await waitSays(`They part at byte 0: lolex reads a keyword phrase of 3 bytes, the edited table a word of 3 bytes, by rule ${WORD}.`);
  assert.equal(await page.$eval("#rules-editor .back", (b) => b.disabled), false);
  // A pattern refused, with its place.
  await setPattern(hai, '"HAI"/x');
  await waitSays(`Rule ${hai}: trailing context (/) is not taken, at 5 of`);
  // Back to the real table in one step.
  await page.click("#rules-editor .back");
  await waitSays("scans this program as lolex does");
  assert.equal(await page.$eval(`#rules-editor tbody tr:nth-child(${hai}) input.pattern`, (i) => i.value), '"HAI"');
  // The word rule moved up past HAI's neighbour, then removed: HAI stays a phrase, 12 is a number still.
  await page.click(`#rules-editor tbody tr:nth-child(${WORD}) button[aria-label="Move rule ${WORD} up"]`);
  await waitSays("scans this program as lolex does");
  assert.equal(await page.$eval(`#rules-editor tbody tr:nth-child(${WORD - 1}) input.pattern`, (i) => i.value), "[a-zA-Z]+");
  await page.click(`#rules-editor tbody tr:nth-child(${WORD - 1}) button[aria-label="Remove rule ${WORD - 1}"]`);
  assert.ok(await until(async () => (await page.$$eval("#rules-editor tbody tr", (rows) => rows.length)) === RANKS - 1),
            "a row removed");
  await waitSays("scans this program as lolex does");
  await page.click("#rules-editor .back");
  await page.keyboard.press("Escape");
  assert.ok(await until(() => page.$eval("#rules-editor", (d) => !d.open)), "the editor closed");
  count("Rules editor checks");
};
