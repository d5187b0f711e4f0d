// SPDX-License-Identifier: MIT
// The page in a classroom: at a projector's sizes and the browser's zoom
// (a window of W by H at Z % is W/Z by H/Z CSS pixels) the program, the
// narration and the explanation are all on the screen with no page to
// scroll, and keep their sizes as the explanation changes and a message
// comes; stacked, the editor is clear of the explanation; the text-size
// control, kept after a reload; the keyboard's ways out of the editor and
// Tab from the top; the Example list under the arrow keys; Match k of N;
// Play; the narration saved as its bytes.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");

module.exports = async (t) => {
  const {page, ranks: {BLANK, phraseRank}} = t;
  const HANG = {timeout: t.HANG};  // ends a hang only
  const example = (name) => t.examples.find((e) => e.name === name);
  const loop = example("loop.lol");
  const address = pathToFileURL(path.join(t.args.site, "index.html")).href;
  const panelText = () => page.$eval("#token", (el) => el.textContent);
  const waitForText = (text, where = page) => where.waitForFunction(
    (text) => document.getElementById("token").textContent.includes(text), HANG, text)
    .catch(async () => assert.fail(`the panel says ${JSON.stringify(await panelText())}, not ${text}`));
  const boxes = () => page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return {top: r.top, bottom: r.bottom, left: r.left, right: r.right};
    };
    const scroller = document.querySelector("#drop .cm-scroller");
    return {
      panes: {drop: box("drop"), narration: box("narration"), rules: box("rules"), explain: box("explain")},
      size: [innerWidth, innerHeight],
      scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
      whole: document.querySelector("#drop .cm-content").offsetHeight <= scroller.clientHeight,
      words: document.querySelector("header").textContent,
    };
  });
  const onScreen = (b, [w, h]) => b.top >= 0 && b.left >= 0 && b.bottom <= h && b.right <= w;
  const pointAt = async (offset) => {
    await page.evaluate((o) => window.lolex.moveCaret(o), offset);
    await t.waitForPanel(offset);
  };

  // ---- Wide, at 100, 125 and 150 %, and with larger text ----
  // [width, height of the window in CSS pixels, text size, all of loop.lol in view]
  const WIDE = [
    [1280, 720, "1", true], [1024, 576, "1", false], [853, 480, "1", false],
    [1366, 768, "1", true], [1093, 614, "1", false], [911, 512, "1", false],
    [1280, 720, "1.5", false], [1366, 768, "2", false],
  ];
  for (const [width, height, scale, whole] of WIDE) {
    const where = `${width} by ${height}, text at ${scale}`;
    await page.setViewport({width, height});
    await page.select("#text-size", scale);
    await t.load(loop.input);
    await pointAt(10);  // the block comment: a long explanation
    const long = await boxes();
    for (const [pane, box] of Object.entries(long.panes)) assert.ok(onScreen(box, long.size), `${where}: ${pane} on the screen`);
    assert.equal(long.scrolls, false, `${where}: no page to scroll`);
    if (whole) assert.ok(long.whole, `${where}: all of loop.lol in the program pane`);
    assert.doesNotMatch(long.words, /\b(left|right)\b/, `${where}: the introduction`);
    // A short explanation, then a message: nothing moves.
    await pointAt(8);
    assert.deepEqual((await boxes()).panes, long.panes, `${where}: the panes, after a shorter explanation`);
    const gimmeh = phraseRank("GIMMEH");  // which loop.lol lacks
    await page.click(`#rules tr[data-rank="${gimmeh}"] button`);
    await page.waitForFunction((said) => document.getElementById("messages").textContent.includes(said), HANG,
                               `rule ${gimmeh}`);
    assert.deepEqual((await boxes()).panes, long.panes, `${where}: the panes, with a message`);
    await page.click('#messages [data-key="rule"] .dismiss');
    t.count("layout checks");
  }
  // The text size is kept: a page opened again has it.
  await page.select("#text-size", "1.5");
  const again = await t.openPage(address);
  assert.deepEqual(await again.evaluate(() => [document.getElementById("text-size").value,
    getComputedStyle(document.querySelector("#drop .cm-scroller")).fontSize]), ["1.5", "22.5px"], "the text size, reloaded");
  await again.close();
  await page.select("#text-size", "1");
  t.count("layout checks");

  // ---- Stacked: at 200 % and on a phone, the editor uncovered ----
  // The points down the middle of the editor's part on the screen that
  // show no part of the editor (what lies over it), and the boxes.
  const covered = () => page.evaluate(() => {
    const drop = document.getElementById("drop"), r = drop.getBoundingClientRect();
    const over = [];
    for (let y = Math.max(r.top, 0) + 2; y < Math.min(r.bottom, innerHeight) - 2; y += 8) {
      const at = document.elementFromPoint(r.left + r.width / 2, y);
      if (!drop.contains(at)) over.push(`${at && at.id ? "#" + at.id : at && at.tagName} at ${Math.round(y)}`);
    }
    return over;
  });
  // [width, height, the explanation stays at the bottom of the window]
  for (const [width, height, sticky] of [[640, 360, false], [683, 384, false], [400, 800, true]]) {
    const where = `${width} by ${height}`;
    await page.setViewport({width, height});
    await t.load(loop.input);
    await pointAt(10);
    await page.evaluate(() => scrollTo(0, 0));
    if (!sticky) assert.deepEqual(await covered(), [], `${where}: the editor uncovered, at the top of the page`);
    await page.$eval("#drop", (el) => el.closest("section").scrollIntoView({block: "start"}));
    const b = await boxes();
    assert.ok(b.panes.drop.top >= 0 && b.panes.drop.bottom <= b.size[1], `${where}: the editor on the screen`);
    assert.deepEqual(await covered(), [], `${where}: the editor uncovered, scrolled to it`);
    // Pointing at another token from the keyboard leaves the page where it is.
    const scrolled = await page.evaluate(() => scrollY);
    await page.focus("#drop .cm-content");
    await page.keyboard.press("ArrowDown");
    await t.waitForPanel(await page.evaluate(() => window.lolex.explain(window.lolex.input(), window.lolex.caret())
      .then((a) => a.start)));
    assert.equal(await page.evaluate(() => scrollY), scrolled, `${where}: the page, after the cursor moved`);
    assert.ok(b.panes.drop.bottom <= b.panes.explain.top, `${where}: the explanation below the editor`);
    if (sticky) assert.ok(onScreen(b.panes.explain, b.size), `${where}: the explanation on the screen`);
    assert.doesNotMatch(b.words, /\b(left|right)\b/, `${where}: the introduction`);
    t.count("layout checks");
  }
  // Folded away, and back.
  const shown = () => page.$eval("#token", (el) => el.getClientRects().length > 0);
  await page.click("#fold");
  assert.equal(await shown(), false, "folded: the explanation is hidden");
  await page.click("#fold");
  assert.equal(await shown(), true, "unfolded: the explanation is back");
  t.count("layout checks");
  // What the narrow layout adds (the fold, Play's speed) passes axe-core, in both themes.
  if (!await page.evaluate(() => !!window.axe)) await page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: scheme}]);
    const axe = await page.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
    assert.deepEqual(axe, [], `axe-core violations, ${scheme}, 400 wide`);
    t.count("axe-core runs without violations");
  }
  await page.emulateMediaFeatures([]);
  await page.setViewport({width: 1366, height: 768});

  // ---- Tab from the top never types into the program ----
  {
    const p = await t.openPage(address);
    await p.setViewport({width: 1366, height: 768});
    const kept = await t.inputOf(p);
    const focus = () => p.evaluate(() => {
      const a = document.activeElement;
      return a.closest("#drop") ? "editor" : a.closest("#token") ? "explanation" : a.id || a.tagName;
    });
    const hint = () => p.$eval("#editor-hint", (el) => el.textContent);
    const press = async (key, shift = false) => {
      if (shift) await p.keyboard.down("Shift");
      await p.keyboard.press(key);
      if (shift) await p.keyboard.up("Shift");
    };
    let tabs = 0;
    while (await focus() !== "editor" && tabs++ < 60) await press("Tab");
    assert.equal(await focus(), "editor", "Tab reaches the editor");
    assert.match(await hint(), /Tab moves on/);
    for (let i = 0; i < 17; i++) await press("Tab");
    assert.notEqual(await focus(), "editor", "17 Tabs more: the focus moved on");
    assert.ok((await t.inputOf(p)).equals(kept), "Tab from the top: no byte typed");
    // Back with Shift+Tab: Tab still moves on, until a key is typed.
    while (await focus() !== "editor" && tabs++ < 200) await press("Tab", true);
    assert.equal(await focus(), "editor", "Shift+Tab reaches the editor");
    await press("Tab");
    assert.equal(await focus(), "save-narration", "Tab moves on from the editor reached with Shift+Tab");
    await press("Tab", true);
    const caret = await p.evaluate(() => window.lolex.caret());
    await p.keyboard.type("x");
    assert.match(await hint(), /Escape, then Tab, leaves/);
    await press("Tab");
    assert.equal(await focus(), "editor", "once typed in, Tab stays in the editor");
    assert.ok((await t.inputOf(p)).equals(Buffer.concat([kept.subarray(0, caret), Buffer.from("x\t"), kept.subarray(caret)])),
      "typed: x, then a tab");
    // F6: the explanation, and back.
    await press("F6");
    assert.equal(await focus(), "explanation", "F6 from the editor");
    await press("F6");
    assert.equal(await focus(), "editor", "F6 from the explanation");
    // A click in the editor reached with Tab: Tab types a tab.
    await press("Escape");
    await press("Tab");
    await press("Tab", true);
    assert.match(await hint(), /Tab moves on/);
    await p.click("#drop .cm-content");
    await press("Tab");
    assert.equal(await focus(), "editor", "clicked in, Tab stays in the editor");
    assert.equal((await t.inputOf(p)).filter((b) => b === 9).length, kept.filter((b) => b === 9).length + 2, "clicked in: a tab typed");
    await p.close();
    t.count("keyboard checks");
  }

  // ---- The Example list: the arrow keys put nothing in, Enter does ----
  const mine = Buffer.from("HAI\nBTW the class's own\n");
  // [keys that move over the names]
  const BROWSE = [["ArrowDown"], ["ArrowDown", "ArrowDown", "ArrowUp"], ["End"], ["Home", "s"]];
  for (const moves of BROWSE) {
    await t.load(mine);
    await page.focus("#example");
    const before = await page.$eval("#example", (el) => el.value);
    for (const key of moves) await page.keyboard.press(key);
    const chosen = await page.$eval("#example", (el) => el.value);
    assert.notEqual(chosen, before, `${moves}: the list moved`);
    assert.ok((await t.inEditor()).equals(mine), `${moves}: nothing put in`);
    await page.keyboard.press("Enter");
    await t.waitForInput(example(chosen).input, `${moves}, Enter: ${chosen} put in`);
    // Moving on and leaving the list: it names the example put in again.
    const last = await page.$eval("#example", (el) => el.selectedIndex === el.options.length - 1);
    await page.keyboard.press(last ? "ArrowUp" : "ArrowDown");
    assert.notEqual(await page.$eval("#example", (el) => el.value), chosen, `${moves}: the list moved on`);
    await page.keyboard.press("Tab");
    assert.equal(await page.$eval("#example", (el) => el.value), chosen, `${moves}: the list, left`);
    assert.ok((await t.inEditor()).equals(example(chosen).input), `${moves}: the example stays`);
    t.count("example list checks");
  }

  // ---- Match k of N, from the cursor, against the reference's matches ----
  const step = async (text) => {
    await page.click('#stepper [data-step="caret"]');
    await waitForText(text);
  };
  for (const e of t.examples) {
    const matches = t.expectedTokens.find((x) => x.name === e.name).tokens;
    const blanks = matches.findIndex(([, , rank], i) => rank === BLANK && matches[i + 1] && matches[i + 1][2] === BLANK);
    const offsets = [0, e.input.length >> 1, e.input.length - 1];
    if (blanks >= 0) offsets.push(matches[blanks + 1][0]);  // the second blank of a run
    await t.load(e.input);
    for (const offset of offsets) {
      const k = matches.findIndex(([start, length]) => start <= offset && offset < start + length) + 1;
      await page.evaluate((o) => window.lolex.moveCaret(o), offset);
      await step(`Match ${k} of ${matches.length}, at byte ${matches[k - 1][0]} `);
      t.count("matches numbered");
    }
  }

  // ---- Play: to the end, and stopped by a key or a click ----
  const playing = () => page.$eval('#stepper [data-step="play"]', (el) => el.getAttribute("aria-pressed"));
  await page.select("#speed", "250");
  const hello = example("hello.lol");
  const helloMatches = t.expectedTokens.find((x) => x.name === "hello.lol").tokens.length;
  await t.load(hello.input);
  await page.click('#stepper [data-step="play"]');
  await waitForText(`Match ${helloMatches} of ${helloMatches}`);
  assert.ok((await panelText()).includes("The scan is over"), "Play: to the end");
  assert.equal(await playing(), "false", "Play: stopped at the end");
  t.count("play checks");
  const shownNumber = () => page.$eval("#token .step", (el) => Number(/Match (\d+) of/.exec(el.textContent)[1]));
  for (const stop of ["x", " ", "Escape", "F8", "click"]) {
    await t.load(loop.input);
    await page.click('#stepper [data-step="play"]');
    await page.focus("#drop .cm-content");
    await page.waitForFunction(() => {
      const s = document.querySelector("#token .step");
      return s && Number(/Match (\d+) of/.exec(s.textContent)[1]) >= 3;
    }, HANG);
    if (stop === "click") await page.click("header h1"); else await page.keyboard.press(stop);
    assert.equal(await playing(), "false", `${stop}: Play stops`);
    assert.ok((await t.inEditor()).equals(loop.input), `${stop}: nothing typed`);
    const k = await shownNumber();
    await page.keyboard.press("F8");
    await waitForText(`Match ${k + 1} of`);
    t.count("play checks");
  }
  await page.select("#speed", "1000");

  // ---- Save the narration: the native program's bytes ----
  const bytes = Buffer.from("HAI\r\n\0BTW \x80\xff\r\nVISIBLE \"\xc3\xa9\"\r\x01 12\nOBTW \0\nTLDR\n\xfe", "latin1");
  await t.setFile(bytes, "odd-bytes.lol");
  await t.waitForPane(t.native(bytes).output);
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-narration-"));
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  await page.click("#save-narration");
  const saved = path.join(downloads, "odd-bytes-narration.txt");
  const want = t.native(bytes).output;
  assert.ok(await t.until(() => fs.existsSync(saved) && fs.statSync(saved).size >= want.length), "the narration saved");
  assert.ok(fs.readFileSync(saved).equals(want), "the narration saved: the native program's bytes");
  fs.rmSync(downloads, {recursive: true});
  t.count("file checks");
};
