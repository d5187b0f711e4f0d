// SPDX-License-Identifier: MIT
// The page on a phone (375 by 667, 390 by 844 and 360 by 740 CSS pixels,
// a touch screen): the first lines of the program and of the narration on
// the first screen, uncovered; a tap on a token and on a report points at
// it, and the narration opens no keyboard; the step controls large enough
// for a finger and naming no keys; the Menu. The Theme control: light or
// dark against the system's, kept after a reload; axe-core in both, on the
// phone with the menu and the automaton shown.
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const {pathToFileURL} = require("node:url");

// [width, height] of phones, in CSS pixels.
const PHONES = [[375, 667], [390, 844], [360, 740]];
// The page's background and a keyword phrase's colour, in each theme.
const COLOURS = {
  light: {paper: "rgb(255, 255, 255)", phrase: "rgb(219, 228, 251)"},
  dark: {paper: "rgb(22, 22, 22)", phrase: "rgb(31, 47, 85)"},
};
// [the system's scheme, the Theme control's choice, the theme drawn]
const THEMES = [["light", "", "light"], ["dark", "", "dark"], ["dark", "light", "light"], ["light", "dark", "dark"]];

module.exports = async (t) => {
  const {count} = t;
  const HANG = {timeout: t.HANG};  // ends a hang only
  const address = pathToFileURL(path.join(t.args.site, "index.html")).href;
  const loop = t.examples.find((e) => e.name === "loop.lol");
  const tokens = (await t.scan(loop.input)).tokens;
  const userAgent = await t.browser.userAgent();

  // A page of its own, on a phone of `width` by `height`, showing loop.lol.
  const phone = async (width, height) => {
    const p = await t.newPage(t.browser);
    await p.emulate({viewport: {width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2}, userAgent});
    await p.goto(address);
    await p.waitForSelector("body[data-scanned]");
    const before = await p.evaluate(() => document.body.dataset.scanned);
    await p.evaluate((b) => window.lolex.load(Uint8Array.from(b)), [...loop.input]);
    await p.waitForFunction((v) => document.body.dataset.scanned !== v, HANG, before);
    return p;
  };
  // The first `n` lines of a pane, each whole on the screen and showing
  // the pane (nothing lies over its middle); the lines that fail, named.
  const hiddenLines = (p, pane, n) => p.evaluate((pane, n) => [...document.querySelectorAll(`${pane} .cm-line`)]
    .slice(0, n).map((line, i) => {
      const r = line.getBoundingClientRect(), box = document.querySelector(pane).getBoundingClientRect();
      const y = (r.top + r.bottom) / 2, x = r.left + 4;
      const at = document.elementFromPoint(x, y);
      const fits = r.top >= 0 && r.bottom <= innerHeight && r.bottom <= box.bottom;
      return fits && line.contains(at) ? null : `line ${i + 1} at ${Math.round(r.top)} to ${Math.round(r.bottom)}` +
        ` (${at ? at.id || at.className || at.tagName : "nothing"} there)`;
    }).filter(Boolean), pane, n);
  // Taps the middle of token i's range in `pane` (#drop or #narration),
  // where the screen shows it.
  const tapToken = async (p, pane, i) => {
    const box = await (await p.$(`${pane} .tk[data-t="${i}"]`)).boundingBox();
    await p.touchscreen.tap(box.x + Math.min(box.width / 2, 8), box.y + box.height / 2);
  };
  const pointedAt = (p, i) => p.waitForFunction((start, i) => document.getElementById("token").dataset.start === String(start)
    && document.querySelector(`#drop .tk[data-t="${i}"].on`) && document.querySelector(`#narration .tk[data-t="${i}"].on`),
  HANG, tokens[i].start, i).then(() => true, () => false);
  // What a finger may press in the explanation's heading, and their sizes.
  const controls = (p) => p.$$eval("#explain .explain-head button, #explain .explain-head select",
    (all) => all.filter((c) => c.getClientRects().length).map((c) => {
      const r = c.getBoundingClientRect();
      return {name: c.textContent.trim().slice(0, 20), width: r.width, height: r.height};
    }));
  // The tokens whose range in `pane` the screen shows whole, of a kind.
  const shown = (p, pane, kind) => p.$$eval(`${pane} .tk[data-t]`, (all, pane, kind, kinds) => {
    const box = document.querySelector(`${pane} .cm-scroller`).getBoundingClientRect();
    return all.filter((e) => {
      const r = e.getBoundingClientRect();
      return r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom &&
        r.bottom <= document.getElementById("explain").getBoundingClientRect().top;
    }).map((e) => Number(e.dataset.t)).filter((i) => kinds[i] === kind);
  }, pane, kind, tokens.map((k) => k.kind));

  for (const [width, height] of PHONES) {
    const where = `${width} by ${height}`;
    const p = await phone(width, height);
    // The first screen: a few lines of each pane, and no page scrolled.
    assert.equal(await p.evaluate(() => scrollY), 0, `${where}: the page at its top`);
    assert.deepEqual(await hiddenLines(p, "#drop", 4), [], `${where}: the program's first lines on the first screen`);
    assert.deepEqual(await hiddenLines(p, "#narration", 4), [], `${where}: the narration's first lines on the first screen`);
    count("phone checks");

    // A tap on a token of the program points at it.
    const [phrase] = await shown(p, "#drop", "keyword phrase");
    await tapToken(p, "#drop", phrase);
    assert.ok(await pointedAt(p, phrase), `${where}: a tap on the program's token ${phrase}, pointed at`);
    // A tap on a report points at its token, with the focus left in the
    // narration, which gives no keyboard and takes no typing.
    const [number] = await shown(p, "#narration", "number");
    await tapToken(p, "#narration", number);
    assert.ok(await pointedAt(p, number), `${where}: a tap on the narration's report ${number}, pointed at`);
    assert.deepEqual(await p.evaluate(() => {
      const content = document.querySelector("#narration .cm-content");
      return [content.contains(document.activeElement), content.inputMode];
    }), [true, "none"], `${where}: after a tap on a report, the focus in the narration, with no keyboard`);
    const narrated = await p.evaluate(() => Array.from(window.lolex.narration()));
    await p.keyboard.type("x");
    assert.deepEqual(await p.evaluate(() => [Array.from(window.lolex.narration()), Array.from(window.lolex.input())]),
      [narrated, [...loop.input]], `${where}: typing in the narration changes neither pane`);
    count("phone checks");

    // Touch controls: 44 pixels at least each way, and no key named on
    // the page, with the automaton shown (its byte steps) too.
    await p.tap("#show-automaton");
    await p.waitForSelector("#automaton:not([hidden])");
    const small = (await controls(p)).filter((c) => c.width < 44 || c.height < 44);
    assert.deepEqual(small, [], `${where}: step controls smaller than 44 pixels`);
    assert.ok((await controls(p)).length >= 8, `${where}: the step controls`);
    assert.deepEqual(await p.$$eval("#automaton-tools button, .automaton-tools button", (all) => all
      .filter((c) => c.getClientRects().length && c.getBoundingClientRect().height < 44).map((c) => c.textContent)), [],
    `${where}: the automaton's buttons smaller than 44 pixels`);
    assert.doesNotMatch(await p.evaluate(() => document.body.innerText), /F7|F8/, `${where}: keys named on a touch screen`);
    // Step, tapped: the first match.
    await p.tap('#stepper [data-step="forward"]');
    await p.waitForFunction(() => document.getElementById("token").textContent.startsWith("Match 1 of "), HANG);
    count("phone checks");

    // Menu: the other controls, over the page, and closed again.
    const menu = () => p.evaluate(() => [document.getElementById("menu").getAttribute("aria-expanded"),
      document.getElementById("theme").getClientRects().length > 0, document.getElementById("save").getClientRects().length > 0]);
    assert.deepEqual(await menu(), ["false", false, false], `${where}: the menu, closed`);
    await p.tap("#menu");
    assert.deepEqual(await menu(), ["true", true, true], `${where}: the menu, open`);
    await p.tap("#narration");
    assert.deepEqual(await menu(), ["false", false, false], `${where}: the menu, closed by a tap elsewhere`);
    count("phone checks");
    await p.close();
  }

  // ---- The Theme control: against the system's, and kept ----
  const p = await phone(...PHONES[0]);
  const drawn = () => p.evaluate(() => ({
    paper: getComputedStyle(document.body).backgroundColor,
    phrase: getComputedStyle(document.querySelector("#drop .tk-keyword-phrase:not(.on)")).backgroundColor,
  }));
  for (const [system, choice, theme] of THEMES) {
    const where = `the system ${system}, the control ${JSON.stringify(choice)}`;
    await p.emulateMediaFeatures([{name: "prefers-color-scheme", value: system}]);
    await p.tap("#menu");
    await p.select("#theme", choice);
    assert.deepEqual(await drawn(), COLOURS[theme], `${where}: ${theme}`);
    await p.reload();
    await p.waitForSelector("body[data-scanned]");
    assert.equal(await p.$eval("#theme", (s) => s.value), choice, `${where}: the choice, after a reload`);
    assert.deepEqual(await drawn(), COLOURS[theme], `${where}: ${theme}, after a reload`);
    count("theme checks");
  }
  // axe-core in each theme chosen against the system's, with the menu
  // open, the automaton shown and a token pointed at.
  await p.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
  const [phrase] = await shown(p, "#drop", "keyword phrase");
  await tapToken(p, "#drop", phrase);
  assert.ok(await pointedAt(p, phrase), "a token pointed at for axe-core");
  await p.tap("#show-automaton");
  await p.waitForSelector("#automaton:not([hidden]) #graph svg");
  await p.tap("#menu");
  for (const [system, theme] of [["dark", "light"], ["light", "dark"]]) {
    await p.emulateMediaFeatures([{name: "prefers-color-scheme", value: system}]);
    await p.select("#theme", theme);
    assert.equal((await drawn()).paper, COLOURS[theme].paper, `${theme}, for axe-core`);
    const axe = await p.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
    assert.deepEqual(axe, [], `axe-core violations on a phone, ${theme} chosen, the system ${system}`);
    count("axe-core runs without violations");
  }
  await p.select("#theme", "");  // the system's again, for the pages opened after
  await p.close();
};
