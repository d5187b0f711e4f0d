// SPDX-License-Identifier: MIT
// An edited table and an exercise: the edited table's narration beside
// lolex's in the Rules editor, the first difference marked in both; a
// teacher's link with the edited table and an exercise opens in a fresh
// browser with the same edited scan, the narration and the explanation
// hidden, and a right and a wrong answer checked under the edited table,
// the table kept with the program made from the link; a
// link whose table is damaged opens with the real table and says so.
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const zlib = require("node:zlib");
const {pathToFileURL} = require("node:url");

module.exports = async ({browser, page, args, load, native, count, ranks, openPage, until, keptAs, HANG}) => {
  const {WORD, phraseRank} = ranks;
  const hai = phraseRank("HAI");
  const program = Buffer.from("HAI 12\nKTHXBYE\n");
  const home = pathToFileURL(path.join(args.site, "index.html")).href;
  const linkTo = (fields) => home + "#" + fields + "program=" + zlib.deflateRawSync(program).toString("base64url");
  const wait = (p, fn, ...more) => p.waitForFunction(fn, {timeout: HANG, polling: 50}, ...more);
  const waitForText = (p, selector, part) => wait(p, (selector, part) =>
    document.querySelector(selector)?.textContent.includes(part), selector, part)
    .catch(async () => assert.fail(`${selector} says ${JSON.stringify(await p.$eval(selector, (e) => e.textContent))}, ` +
                                   `not ${JSON.stringify(part)}`));
  const setPattern = (p, rank, text) => p.$eval(`#rules-editor tbody tr:nth-child(${rank}) input.pattern`, (input, text) => {
    input.value = text;
    input.dispatchEvent(new Event("change"));
  }, text);
  const parted = `They part at byte 0: lolex reads a keyword phrase of 3 bytes, the edited table a word of 3 bytes, by rule ${WORD}.`;
  // A narration view's text in the editor, line by line as CodeMirror shows it.
  const shown = (p, which) => p.$eval(`#rules-editor .${which} .cm-content`,
                                      (c) => [...c.querySelectorAll(".cm-line")].map((l) => l.textContent).join("\n"));

  // ---- The edited table's narration beside lolex's ----
  await load(program);
  await page.click("#edit-rules");
  await waitForText(page, "#rules-editor .says", "scans this program as lolex does");
  await setPattern(page, hai, '"HAIX"');
  await waitForText(page, "#rules-editor .says", parted);
  // HAI read as a word is narrated as lolex narrates the word HAJ.
  const asWord = native(Buffer.from("HAJ 12\nKTHXBYE\n")).output.toString("latin1").replace("HAJ", "HAI");
  const lolexSays = native(program).output.toString("latin1");
  assert.ok(await until(async () => (await shown(page, "edited-narration")) === asWord), "the edited table's narration");
  assert.equal(await shown(page, "lolex-narration"), lolexSays, "lolex's narration beside it");
  let differs = 0;
  while (asWord[differs] === lolexSays[differs]) differs++;
  assert.equal(await page.$eval("#rules-editor", (d) => d.dataset.differs), String(differs));
  for (const which of ["lolex-narration", "edited-narration"]) {
    assert.equal(await page.$eval(`#rules-editor .${which}`, (v) => v.querySelector(".cm-differs")?.textContent),
                 (which === "lolex-narration" ? lolexSays : asWord).slice(differs).split("\n")[0],
                 `${which}: the first difference marked to its line's end`);
  }
  await page.click("#rules-editor .back");
  await waitForText(page, "#rules-editor .says", "scans this program as lolex does");
  assert.equal(await page.$eval("#rules-editor", (d) => d.dataset.differs), "-1");
  await page.keyboard.press("Escape");
  count("edited tables' narrations");

  // ---- A teacher's link: the edited table and an exercise, in a fresh browser ----
  const teacher = await openPage(linkTo("name=lesson.lol&"), await browser.createBrowserContext());
  await teacher.click("#edit-rules");
  await setPattern(teacher, hai, '"HAIX"');
  await waitForText(teacher, "#rules-editor .says", parted);
  await teacher.keyboard.press("Escape");
  await teacher.click("#exercise-start");
  await teacher.click("#link");
  await waitForText(teacher, "#messages [data-key=link]", "The link is");
  const lesson = teacher.url();
  assert.match(lesson, /#name=lesson\.lol&table=[A-Za-z0-9_-]+&exercise=narration,explanation&program=/, lesson);
  await teacher.browserContext().close();

  const student = await openPage(lesson, await browser.createBrowserContext());
  // The program kept from the link keeps its table.
  const [kept] = await keptAs(student, program);
  assert.deepEqual([kept.name, kept.table?.rules[hai - 1].pattern], ["lesson.lol", '"HAIX"'], "the table kept with the program");
  assert.ok(await until(() => student.$eval("#exercise", (e) => !e.hidden)), "the exercise shown");
  const hidden = () => student.evaluate(() => ["narration", "token", "automaton-says"]
    .map((id) => getComputedStyle(document.getElementById(id)).visibility));
  assert.deepEqual(await hidden(), ["hidden", "hidden", "hidden"], "the narration and the explanation hidden");
  await waitForText(student, "#exercise .ask", "The next match from the cursor (byte 0)");
  // Under the edited table HAI is a word: rule HAI's answer is wrong, the word rule's right.
  const answer = async (rank, length) => {
    await student.$eval("#exercise .rank", (i, v) => { i.value = v; }, String(rank));
    await student.$eval("#exercise .length", (i, v) => { i.value = v; }, String(length));
    await student.$eval("#exercise", (e) => { delete e.dataset.right; });
    await student.click("#exercise .check");
    assert.ok(await until(() => student.$eval("#exercise", (e) => e.dataset.right !== undefined)), "an answer checked");
    return student.$eval("#exercise", (e) => [e.dataset.right, e.querySelector(".result").textContent]);
  };
  assert.deepEqual(await answer(hai, 3), ["false", `Not this time (the rule): rule ${WORD} ([a-zA-Z]+) matches 3 bytes from ` +
                                          `byte 0; you said rule ${hai}, 3 bytes.`]);
  assert.deepEqual(await answer(WORD, 3), ["true", `Right: rule ${WORD} ([a-zA-Z]+) matches 3 bytes from byte 0.`]);
  // The same edited scan in the Rules editor, and the exercise ended.
  await student.click("#edit-rules");
  await waitForText(student, "#rules-editor .says", parted);
  assert.equal(await student.$eval(`#rules-editor tbody tr:nth-child(${hai}) input.pattern`, (i) => i.value), '"HAIX"');
  await student.keyboard.press("Escape");
  await student.click("#exercise .end");
  assert.deepEqual(await hidden(), ["visible", "visible", "visible"], "shown again when the exercise ends");
  await student.browserContext().close();
  count("exercise links");

  // ---- A link whose table is damaged: the program, with the real table ----
  const damaged = await openPage(linkTo("table=eyJ4Ijo&"), await browser.createBrowserContext());
  await waitForText(damaged, "#messages", "The link's program opens with the real table: the link's edited table is not a table.");
  assert.ok(Buffer.from(await damaged.evaluate(() => Array.from(window.lolex.input()))).equals(program), "the link's program");
  await damaged.click("#edit-rules");
  await waitForText(damaged, "#rules-editor .says", "scans this program as lolex does");
  await damaged.browserContext().close();
  count("damaged tables in links");
};
