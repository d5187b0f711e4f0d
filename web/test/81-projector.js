// SPDX-License-Identifier: MIT
// The automaton at a projector. At 1280 by 720 and 1366 by 768, each at
// 100, 125 and 150 % zoom, with the automaton shown, these are on screen at
// once: the token at the cursor in the Program pane, five lines of the
// program, the strip's cell of the byte (or of the last accepting state),
// that state in the graph and the sentence of the last step; from *The
// automaton* pressed, through F7, Shift+F7 and F8. A zoom is a viewport of
// the screen's size over the zoom, in CSS pixels (1280 by 720 at 125 % is
// 1024 by 576): a zoomed page lays out in that, while puppeteer's
// deviceScaleFactor draws more pixels to the CSS pixel and lays out the
// same. Then: each accepting state's rule drawn inside its own state, in
// the walk's graph and in the whole automaton; the graph of a byte past
// `exit` cleared; the whole automaton centred on the walk, its smallest
// text 12 pixels high, one Tab stop with the arrow keys inside; the Text
// control enlarging the strip.
"use strict";
const assert = require("node:assert/strict");

module.exports = async (t) => {
  const {page, count, HANG} = t;
  const bytesOf = (text) => Buffer.from(text, "latin1");
  const bound = {timeout: HANG};  // only ends a hang
  const program = "HAI 1.2\nBTW a loop\nI HAS A x ITZ 0\nI HAS A y ITZ 1\nVISIBLE x\nVISIBLE y\nGIMMEH z\n" +
    "BOTH SAEM x AN y\nO RLY?\nYA RLY\nVISIBLE x\nNO WAI\nVISIBLE y\nOIC\nIM IN YR loop UPPIN YR x\n  VISIBLE x\n" +
    "IM OUTTA YR loop\nKTHXBYE\n";
  const loopAt = program.indexOf("IM IN YR");

  // Where each of `selector`'s elements is drawn, against the window and
  // every box around it that clips (an SVG clips nothing more than its
  // box): "" where all are wholly in sight, else what is not.
  const inSight = (selector) => page.evaluate((selector) => {
    const all = [...document.querySelectorAll(selector)];
    if (!all.length) return `${selector}: none in the page`;
    for (const e of all) {
      const r = e.getBoundingClientRect();
      let box = {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
      for (let a = e.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (a instanceof SVGElement || (style.overflowX === "visible" && style.overflowY === "visible")) continue;
        const b = a.getBoundingClientRect();
        const left = b.left + a.clientLeft, top = b.top + a.clientTop;
        box = {left: Math.max(box.left, left), top: Math.max(box.top, top),
               right: Math.min(box.right, left + a.clientWidth), bottom: Math.min(box.bottom, top + a.clientHeight)};
      }
      const fits = r.width > 0 && r.height > 0 && r.left >= box.left - 0.5 && r.top >= box.top - 0.5 &&
        r.right <= box.right + 0.5 && r.bottom <= box.bottom + 0.5;
      if (!fits) {
        const at = (o) => [o.left, o.top, o.right, o.bottom].map(Math.round).join(",");
        return `${selector}: ${JSON.stringify(e.textContent.slice(0, 40))} at ${at(r)}, in sight ${at(box)}`;
      }
    }
    return "";
  }, selector);
  // The program's lines wholly in sight.
  const linesInSight = () => page.evaluate(() => [...document.querySelectorAll("#drop .cm-line")].filter((line) => {
    const r = line.getBoundingClientRect(), s = document.querySelector("#drop .cm-scroller").getBoundingClientRect();
    return r.top >= Math.max(0, s.top) - 0.5 && r.bottom <= Math.min(innerHeight, s.bottom) + 0.5;
  }).length);

  // What must be in sight after `what`: the sentence is F7's while the walk
  // is at a byte, else the step's.
  async function allInSight(what) {
    const sub = await page.$eval("#automaton", (e) => e.dataset.sub);
    const {start, length} = await page.$eval("#token", (e) => ({start: Number(e.dataset.start), length: Number(e.dataset.length)}));
    // A token of line feeds and blanks alone draws nothing of its own.
    const drawn = /\S/.test(program.slice(start, start + length));
    const items = [drawn ? "#drop .tk.on" : "", sub ? "#strip .cell.now" : "#strip .cell.last",
                   sub ? "#graph g.node.now" : "#graph g.node.last", sub ? "#automaton-says .sub-step" : "#token .step"];
    const missing = [];
    for (const item of items.filter(Boolean)) missing.push(await inSight(item));
    const lines = await linesInSight();
    if (lines < 5) missing.push(`${lines} lines of the program`);
    assert.deepEqual(missing.filter(Boolean), [], what);
    count("automaton set-ups in sight");
  }
  // Waits until the pane shows the walk at byte `start`, at sub-step `sub`
  // ("" for none), drawn, the graph's state marked.
  const shows = (start, sub) => page.waitForFunction((start, sub) => {
    const pane = document.getElementById("automaton"), graph = document.getElementById("graph");
    const cell = document.querySelector(sub ? "#strip .cell.now" : "#strip .cell.last");
    const node = document.querySelector(sub ? "#graph g.node.now" : "#graph g.node.last");
    return pane.dataset.walk === String(start) && pane.dataset.sub === sub && graph.dataset.walk === String(start) &&
      cell && node && node.id === `s${cell.dataset.state}`;
  }, bound, start, sub).catch(async () => assert.fail(`the pane shows ${JSON.stringify(await page.evaluate(() => ({
    pane: {...document.getElementById("automaton").dataset}, graph: {...document.getElementById("graph").dataset},
    now: [...document.querySelectorAll("#strip .now, #graph g.now")].map((e) => e.id || e.dataset.state)})))}, ` +
    `not byte ${start}'s walk at ${JSON.stringify(sub)}`));

  const SETUPS = [[1280, 720, 1], [1280, 720, 1.25], [1280, 720, 1.5], [1366, 768, 1], [1366, 768, 1.25], [1366, 768, 1.5]];
  for (const [width, height, zoom] of SETUPS) {
    const setup = `${width} by ${height} at ${zoom * 100} %`;
    await page.setViewport({width: Math.round(width / zoom), height: Math.round(height / zoom)});
    await t.load(bytesOf(program));
    await page.evaluate((at) => window.lolex.moveCaret(at), loopAt + 1);
    await page.click('#stepper [data-step="caret"]');
    await t.waitForPanel(loopAt);
    await page.click("#show-automaton");
    await shows(loopAt, "");
    await allInSight(`${setup}, the automaton shown`);
    // [key, the sub-step after it]
    for (const [key, sub] of [["F7", "1"], ["F7", "2"], ["F7", "3"], ["Shift+F7", "2"]]) {
      if (key === "Shift+F7") await t.keys("Shift", "F7"); else await page.keyboard.press(key);
      await shows(loopAt, sub);
      await allInSight(`${setup}, after ${key} to byte ${sub}`);
    }
    // F8 on through the line and into the next: `loop`, `UPPIN YR`, `x` and
    // its line feed, the indentation, `VISIBLE`.
    let start = loopAt;
    while (start < program.indexOf("VISIBLE x", loopAt)) {
      await page.keyboard.press("F8");
      start = await page.waitForFunction((s) => Number(document.getElementById("token").dataset.start) > s &&
        document.getElementById("token").dataset.start, bound, start).then((h) => h.jsonValue()).then(Number);
      await shows(start, "");
      await allInSight(`${setup}, after F8 to byte ${start}`);
    }
    assert.equal(await page.evaluate(() => scrollY), 0, `${setup}: the page never scrolled`);
    await page.click("#show-automaton");
  }
  await page.setViewport({width: 1400, height: 980});

  // ---- Every accepting state's rule, drawn inside its own state ----
  const automaton = await page.evaluate(async () => {
    const a = await window.lolex.automaton();
    return {accept: Array.from(a.accept), start: a.start};
  });
  // [what, the accepting states drawn, each label not inside its state]
  const labels = () => page.evaluate((accept) => {
    const nodes = [...document.querySelectorAll("#graph g.node[id^='s']")];
    const wrong = [];
    let accepting = 0;
    for (const node of nodes) {
      const state = Number(node.id.slice(1));
      const texts = [...node.querySelectorAll("text")];
      if (!accept[state]) {
        if (texts.length !== 1) wrong.push(`state ${state}, accepting nothing, says ${texts.map((x) => x.textContent)}`);
        continue;
      }
      accepting++;
      const ring = [...node.querySelectorAll("ellipse")].pop().getBoundingClientRect();
      const label = texts.find((x) => x.textContent.startsWith(`${accept[state]} `));
      const r = label && label.getBoundingClientRect();
      if (!r || r.left < ring.left || r.right > ring.right || r.top < ring.top || r.bottom > ring.bottom)
        wrong.push(`state ${state}: rule ${accept[state]}'s label ${r ? `at ${Math.round(r.left)},${Math.round(r.top)}` +
          ` outside ${Math.round(ring.left)},${Math.round(ring.top)} to ${Math.round(ring.right)},${Math.round(ring.bottom)}`
          : "missing"}`);
    }
    // A rule's label anywhere else in the drawing is beside a state.
    const rules = [...document.querySelectorAll("#graph text")]
      .filter((x) => /^\d+ \D/.test(x.textContent) && !x.closest("g.node[id^='more']"));
    if (rules.length !== accepting) wrong.push(`${rules.length} rules' labels for ${accepting} accepting states`);
    return {accepting, wrong};
  }, automaton.accept);
  await t.load(bytesOf("HAI\nIM IN YR loop\nKTHXBYE\n"));
  await page.click("#show-automaton");
  await page.evaluate(() => window.lolex.moveCaret(5));
  await shows(4, "");
  const walkLabels = await labels();
  assert.ok(walkLabels.accepting > 1, `the walk of IM IN YR draws ${walkLabels.accepting} accepting states`);
  assert.deepEqual(walkLabels.wrong, [], "the walk's graph: each rule inside its own state");
  count("rule labels inside their states");

  // ---- The whole automaton: centred on the walk, readable, one Tab stop ----
  await page.click("#whole");
  await page.waitForFunction(() => document.getElementById("graph").dataset.whole === "true", bound);
  const wholeLabels = await labels();
  assert.equal(wholeLabels.accepting, automaton.accept.filter((rank, s) => s > 0 && rank > 0).length);
  assert.deepEqual(wholeLabels.wrong, [], "the whole automaton: each rule inside its own state");
  count("rule labels inside their states");
  assert.equal(await inSight("#graph g.node.last"), "", "the whole automaton opens on the walk's state");
  const smallest = await page.evaluate(() => {
    const svg = document.querySelector("#graph svg");
    const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    return Math.min(...[...svg.querySelectorAll("text")].map((x) => Number(x.getAttribute("font-size")) * scale));
  });
  assert.ok(smallest >= 11.99, `the whole automaton's smallest text is ${smallest} pixels`);
  const stops = () => page.evaluate(() => [...document.querySelectorAll("#graph *")].filter((e) => e.tabIndex >= 0).length);
  assert.equal(await stops(), 1, "the whole automaton is one Tab stop");
  // Tab from the strip to the drawing; the arrows move in it.
  await page.focus("#strip");
  await page.keyboard.press("Tab");
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.closest("#graph") ? e.id : `not in the graph: ${e.id || e.tagName}`;
  });
  const first = await focused();
  assert.equal(first, `s${(await page.$eval("#graph g.node.last", (n) => n.id)).slice(1)}`, "Tab reaches the walk's state");
  const visited = new Set([first]);
  for (const key of ["ArrowRight", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft"]) {
    await page.keyboard.press(key);
    const now = await focused();
    assert.match(now, /^(s|more)\d+$/, `${key} moves to a state`);
    visited.add(now);
    assert.equal(await inSight(`#graph g.node#${now}`), "", `${key}: the state moved to, in sight`);
    assert.equal(await stops(), 1, `${key}: one Tab stop still`);
  }
  assert.ok(visited.size >= 4, `the arrows visited ${[...visited]}`);
  await page.keyboard.press("Home");
  assert.equal(await focused(), `s${automaton.start}`, "Home: the start state");
  await page.keyboard.press("Tab");
  assert.match(await focused(), /^not in the graph/, "one Tab leaves the drawing");
  count("whole automaton, one Tab stop");

  // ---- Past exit: no walk, and no graph of the last one ----
  await page.click("#whole");  // the walk's graph again
  await t.load(bytesOf("HAI\nexit\nVISIBLE x\n"));
  await page.evaluate(() => window.lolex.moveCaret(1));
  await shows(0, "");
  await page.evaluate(() => window.lolex.moveCaret(12));
  await page.waitForFunction(() => document.getElementById("graph").dataset.walk === "" &&
    !document.querySelector("#graph svg") && !document.querySelector("#strip .cell"), bound)
    .catch(() => assert.fail("past exit, the last walk's graph stays"));
  count("graphs cleared past exit");

  // ---- The Text control enlarges the strip ----
  await page.evaluate(() => window.lolex.moveCaret(1));
  await shows(0, "");
  const sizes = () => page.$eval("#strip .cell .st", (e) => parseFloat(getComputedStyle(e).fontSize));
  const before = await sizes();
  await page.select("#text-size", "1.5");
  assert.equal(await sizes(), before * 1.5, "the strip at 150 %");
  await page.select("#text-size", "1");
  assert.equal(await sizes(), before, "the strip at 100 % again");
  count("strips following the Text control");
  await page.click("#show-automaton");
};
