// SPDX-License-Identifier: MIT
// The automaton on the page: the walk's strip and graph for known matches
// (the states of the walk and their successors, drawn; the bytes read, the
// states entered, the last accepting state, the stop and the back-up), a
// long walk folded, F7 one byte through a match while stepping, the
// explanation's sentence of the walk, a state's transitions, the whole
// automaton, the textbook build compared, and axe-core with all of it
// shown in both themes. Takes the automaton's screenshot, with the
// explanation above it, beside the page's (automaton.png).
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");

module.exports = async (t) => {
  const {page, count, HANG, ranks: {LINE_COMMENT, WORD, COPY, phraseRank}} = t;
  const imInYr = phraseRank("IM IN YR");
  const bytesOf = (text) => Buffer.from(text, "latin1");
  const bound = {timeout: HANG};  // only ends a hang

  // The engine's walk and tables for `input` at `offset`, from the page.
  const walkOf = (input, offset) => page.evaluate(async (b, offset) => {
    const bytes = Uint8Array.from(b);
    const [w, a] = await Promise.all([window.lolex.walk(bytes, offset), window.lolex.automaton()]);
    // Class 0 is flex's end of its buffer, which no byte of the input reaches.
    const successors = (s) => [...new Set(a.next[s].slice(1).filter((n) => n > 0))];
    const path = [a.start, ...w.states];
    return {count: w.count, length: w.length, rank: w.rank, stop: w.stop, states: Array.from(w.states), start: a.start,
            statesOfAutomaton: a.states, accept: path.map((s) => a.accept[s]),
            successors: Object.fromEntries(path.map((s) => [s, successors(s)]))};
  }, [...input], offset);

  // What the pane shows: the strip's cells, the graph's states and which
  // transitions it marks as the walk's.
  const shown = () => page.evaluate(() => {
    const cells = [...document.querySelectorAll("#strip .cell:not(.start):not(.stop)")];
    const stop = document.querySelector("#strip .cell.stop");
    const nodes = [...document.querySelectorAll("#graph g.node")];
    return {
      cells: cells.map((c) => ({offset: Number(c.dataset.offset), state: Number(c.dataset.state),
                                accept: Number(c.dataset.accept || 0), last: c.classList.contains("last"),
                                now: c.classList.contains("now")})),
      folds: [...document.querySelectorAll("#strip .fold")].map((f) => f.textContent),
      stop: stop && {offset: Number(stop.dataset.offset), text: stop.textContent, now: stop.classList.contains("now")},
      arrow: Boolean(document.querySelector("#strip .backup-arrow path")),
      backup: (document.querySelector("#strip .backup") || {}).textContent,
      states: nodes.filter((n) => /^s\d+$/.test(n.id)).map((n) => Number(n.id.slice(1))),
      more: nodes.filter((n) => /^more\d+$/.test(n.id)).map((n) => Number(n.id.slice(4))),
      walked: nodes.filter((n) => n.classList.contains("walk") && /^s/.test(n.id)).map((n) => Number(n.id.slice(1))),
      last: nodes.filter((n) => n.classList.contains("last")).map((n) => [Number(n.id.slice(1)), n.querySelectorAll("ellipse").length]),
      nowState: nodes.filter((n) => n.classList.contains("now")).map((n) => Number(n.id.slice(1))),
      walkEdges: document.querySelectorAll("#graph g.edge.walk").length,
      says: document.getElementById("automaton-says").textContent,
      underline: [...document.querySelectorAll("#drop .cm-read")].map((e) => e.textContent).join(""),
      graph: {...document.getElementById("graph").dataset},
      pane: {...document.getElementById("automaton").dataset},
    };
  });
  // Waits, a frame at a time, until what the pane shows is `ok`.
  const waitFor = async (what, ok) => {
    const began = Date.now();
    for (;;) {
      const now = await shown();
      if (ok(now)) return now;
      if (Date.now() - began > bound.timeout) assert.fail(`${what}: the pane shows ${JSON.stringify(now).slice(0, 2000)}`);
      await page.evaluate(() => new Promise(requestAnimationFrame));
    }
  };

  await page.mouse.move(5, 5);
  await page.click("#show-automaton");
  assert.equal(await page.$eval("#automaton", (e) => e.hidden), false, "the automaton shown");

  // ---- The walk of known matches: its strip and its graph ----
  // [program, the caret's byte, the match's start, its rank and length, how the walk stops]
  const KNOWN = [
    ["IM IN YR loop\n", 3, 0, imInYr, 8, "jam"],
    ["SUM O", 1, 0, WORD, 3, "end"],
    ["OMGWTF x", 2, 0, phraseRank("OMGWTF"), 6, "jam"],
    ["x BTW hi\n", 4, 2, LINE_COMMENT, 7, "end"],
    ["a\0b", 0, 0, WORD, 1, "jam"],
  ];
  for (const [text, caret, start, rank, length, stopped] of KNOWN) {
    const input = bytesOf(text);
    await t.load(input);
    const w = await walkOf(input, start);
    assert.deepEqual([w.rank, w.length, w.stop.reason], [rank, length, stopped], `${JSON.stringify(text)}: the walk`);
    await page.evaluate((c) => window.lolex.moveCaret(c), caret);
    const got = await waitFor(JSON.stringify(text), (s) => s.cells.length === w.count &&
      s.cells.every((c, i) => c.offset === start + i && c.state === w.states[i]) && s.states.includes(w.states[w.count - 1]));
    const where = JSON.stringify(text);
    // The strip: a cell a byte with the state entered, the accepting ones
    // with their rule, the last accepting one marked; the stop, the back-up.
    assert.deepEqual(got.cells.map((c) => c.accept), w.accept.slice(1), `${where}: the rules of the accepting cells`);
    assert.deepEqual(got.cells.filter((c) => c.last).map((c) => c.offset), [start + length - 1], `${where}: the last accepting`);
    assert.equal(got.stop.offset, start + w.count, `${where}: the stop`);
    assert.equal(got.stop.text.includes("input ends"), stopped === "end", `${where}: the stop's kind`);
    assert.ok(got.arrow, `${where}: the back-up arrow`);
    assert.ok(got.backup.startsWith(`back up ${w.count - length} byte`), `${where}: ${got.backup}`);
    count("automaton strips of known walks");
    // The graph: every state of the walk, each of their successors (or the
    // box of those beyond what is drawn), the walk's transitions marked,
    // the last accepting state a double oval.
    const path = [w.start, ...w.states];
    for (const s of path) {
      assert.ok(got.walked.includes(s), `${where}: state ${s} of the walk is drawn as the walk's`);
      for (const n of w.successors[s]) {
        assert.ok(got.states.includes(n) || got.more.includes(s), `${where}: state ${s} leads to ${n}, drawn`);
      }
    }
    assert.deepEqual(got.last, [[path[length], 2]], `${where}: the last accepting state, a double oval`);
    assert.equal(got.walkEdges, new Set(path.slice(1).map((s, i) => `${path[i]} ${s}`)).size + 1, `${where}: the walk's transitions`);
    count("automaton graphs of known walks");
  }

  // The explanation's sentence: IM IN YR then a space.
  await t.load(bytesOf("IM IN YR loop\n"));
  const loop = await walkOf(bytesOf("IM IN YR loop\n"), 0);
  await page.evaluate(() => window.lolex.moveCaret(2));
  await t.waitForSaid(`Rule ${imInYr}, the phrase IM IN YR`);
  const sentence = `The automaton read 9 bytes: after IM IN YR it was in state ${loop.states[7]}, which accepts rule ` +
    `${imInYr}; no byte has a transition from there, so the match is complete at its last byte, yet flex's full-table ` +
    `loop read the next byte, a space, to find that out; it backs up 0 bytes and rule ${imInYr} wins.`;
  await waitFor("the automaton's sentence", (s) => s.says.includes(sentence));
  // And with a back-up: SUM O at the end of the input.
  await t.load(bytesOf("SUM O"));
  const sum = await walkOf(bytesOf("SUM O"), 0);
  await page.evaluate(() => window.lolex.moveCaret(0));
  await waitFor("the sentence of a back-up", (s) => s.says.includes(
    `after SUM it was in state ${sum.states[2]}, which accepts rule ${WORD}, and flex remembered it; it read on 2 ` +
    `bytes to state ${sum.states[4]}, which accepts nothing, where the input ends, so flex backs up 2 bytes`));
  count("automaton sentences");
  // A program in which the token explained is gone: its walk goes, and the
  // automaton's line stays in the page for the next one.
  await t.load(bytesOf(""));
  assert.deepEqual(await page.evaluate(() => ({
    says: document.getElementById("automaton-says")?.textContent ?? "not in the page",
    cells: document.querySelectorAll("#strip .cell").length,
  })), {says: "", cells: 0}, "the automaton, once the token explained is gone");
  await t.load(bytesOf("SUM O"));
  await page.evaluate(() => window.lolex.moveCaret(0));
  await waitFor("the sentence again", (s) => s.says.includes(`after SUM it was in state ${sum.states[2]}`));
  count("automaton sentences");

  // ---- A long walk: an OBTW that never closes, folded in the middle ----
  const long = bytesOf("OBTW " + "x y\n".repeat(25000));
  await t.load(long);
  const lw = await walkOf(long, 0);
  await page.evaluate(() => window.lolex.moveCaret(1));
  const folded = await waitFor("a long walk", (s) => s.cells.length > 0 && s.cells[0].offset === 0 && s.folds.length > 0 &&
    s.cells[s.cells.length - 1].offset === lw.count - 1);
  assert.ok(folded.cells.length < 100, `a long walk's strip has ${folded.cells.length} cells`);
  assert.equal(folded.stop.text.includes("input ends"), true, "an unclosed OBTW reads to the end");
  assert.deepEqual(folded.cells.filter((c) => c.last).map((c) => c.offset), [3], "OBTW's word is the last accepting");
  assert.ok(folded.folds.every((f) => /^… [\d,]+ bytes …$/.test(f)), JSON.stringify(folded.folds));
  count("long walks folded");

  // ---- F7: one byte at a time while stepping ----
  await t.load(bytesOf("IM IN YR loop\n"));
  await page.click('#stepper [data-step="start"]');
  await t.waitForPanel(0);
  await waitFor("the first step's walk", (s) => s.cells.length === loop.count && s.pane.stepping === "true");
  // [key, the cell marked (offset; -1 none, "stop"), the bytes underlined, the state marked in the graph]
  const SUB = [
    ["F7", 0, "I", loop.states[0]],
    ["F7", 1, "IM", loop.states[1]],
    ["F7", 2, "IM ", loop.states[2]],
    ["Shift+F7", 1, "IM", loop.states[1]],
    ...[2, 3, 4, 5, 6, 7].map((offset) => ["F7", offset, "IM IN YR".slice(0, offset + 1), loop.states[offset]]),
    ["F7", "stop", "IM IN YR ", loop.states[7]],
    ["F7", "backup", "IM IN YR", loop.states[7]],
    ["F7", "backup", "IM IN YR", loop.states[7]],  // the end of the walk: it stays
  ];
  for (const [key, cell, underline, state] of SUB) {
    if (key === "Shift+F7") await t.keys("Shift", "F7"); else await page.keyboard.press(key);
    const got = await waitFor(`${key} to ${cell}`, (s) => {
      const marked = s.cells.filter((c) => c.now).map((c) => c.offset);
      const at = cell === "stop" ? s.stop.now && marked.length === 0 : cell === "backup" ? marked.length === 0 && !s.stop.now
        : marked.length === 1 && marked[0] === cell;
      return at && s.underline === underline && s.nowState.length === 1 && s.nowState[0] === state;
    });
    assert.ok(got.says.length > 0);
    count("sub-steps with F7");
  }
  const subSays = await page.$eval("#automaton-says .sub-step", (e) => e.textContent);
  assert.match(subSays, new RegExp("^Flex backs up 0 bytes to the last accepting state, state \\d+, after 8 bytes: " +
                                   `rule ${imInYr} `));
  // The buttons do as the keys do.
  await page.click("#byte-back");
  await waitFor("◀ Byte", (s) => s.stop.now && s.underline === "IM IN YR ");
  await page.click("#byte-on");
  await waitFor("Byte ▶", (s) => !s.stop.now && s.cells.every((c) => !c.now) && s.underline === "IM IN YR");
  count("sub-steps with F7");
  // F8 goes on to the next match, which is shown whole.
  await page.keyboard.press("F8");
  await t.waitForPanel(8);
  await waitFor("F8 after F7", (s) => s.cells.length === 1 && s.cells.every((c) => !c.now) && !s.stop.now);
  count("sub-steps with F7");

  // ---- A state's transitions; the whole automaton ----
  await page.click(`#graph g.node#s${loop.start}`);
  const moves = await page.evaluate(() => ({state: document.getElementById("state-info").dataset.state,
    targets: [...document.querySelectorAll("#state-info li[data-to]")].map((li) => Number(li.dataset.to))}));
  assert.equal(Number(moves.state), loop.start);
  assert.deepEqual(moves.targets.sort((a, b) => a - b), [...loop.successors[loop.start]].sort((a, b) => a - b),
                   "every state that the start state leads to, once");
  count("state transitions listed");
  await page.click("#whole");
  await waitFor("the whole automaton", (s) => s.graph.whole === "true" && s.states.length === loop.statesOfAutomaton);
  const timing = await page.$eval("#graph", (g) => Number(g.dataset.ms));
  console.log(`automaton: the whole automaton (${loop.statesOfAutomaton} states) laid out in ${timing} ms`);
  // Another match, the whole automaton shown: its walk marked in place.
  const word = await walkOf(bytesOf("IM IN YR loop\n"), 9);
  await page.evaluate(() => window.lolex.moveCaret(10));
  const again = await waitFor("another walk on the whole automaton", (s) => s.graph.walk === "9");
  assert.equal(again.graph.ms, "0.0", "not laid out again");
  const byNumber = (a, b) => a - b;
  assert.deepEqual(again.walked.sort(byNumber), [...new Set([word.start, ...word.states])].sort(byNumber));
  assert.deepEqual(again.last.map(([s]) => s), [word.states[word.length - 1]]);
  assert.equal(again.walkEdges, new Set([word.start, ...word.states].slice(1).map((s, i) =>
    `${[word.start, ...word.states][i]} ${s}`)).size + 1, "the word's transitions");
  count("whole automaton drawn");

  // ---- Compared with the textbook build ----
  // [program, what differs, the first byte of lolex's narration that differs (-1: none), what the page says]
  const prompt = "Enter String: \n".length;
  const COMPARED = [
    ["HAI\nOBTW a TLDR\nVISIBLE x\nb TLDR\nKTHXBYE\n", "longest",
     prompt + "Program started\nMultiple line comments OBTW a TLDR\n".length,
     ["the block comment at byte 4 of the program", 'rule "OBTW"(.|\\n)*"TLDR"\\r?\\n takes the longest match',
      "backed up 8 bytes"]],
    ["HAI\nBTW a\0b\nKTHXBYE\n", "nul", prompt + "Program started\nSingle line comments BTW a".length,
     ["holds a NUL byte at byte 9", "stops at the first NUL"]],
    ["HAI\nKTHXBYE\n", "same", -1, ["exactly as lolex does"]],
  ];
  await page.click("#textbook");
  for (const [text, kind, differs, words] of COMPARED) {
    await t.load(bytesOf(text));
    await page.waitForFunction((k) => document.getElementById("textbook-pane").dataset.state === "done" &&
      document.getElementById("textbook-pane").dataset.kind === k, bound, kind)
      .catch(async () => assert.fail(`${JSON.stringify(text)}: ${await page.$eval("#textbook-says", (e) => e.textContent)}`));
    const got = await page.evaluate(() => ({
      differs: Number(document.getElementById("textbook-pane").dataset.differs),
      says: document.getElementById("textbook-says").textContent,
      marked: [...document.querySelectorAll("#narration .cm-differs, #textbook-view .cm-differs")].length,
    }));
    assert.equal(got.differs, differs, `${JSON.stringify(text)}: where the narrations differ`);
    for (const w of words) assert.ok(got.says.includes(w), `${JSON.stringify(text)}: ${got.says}`);
    assert.equal(got.marked > 0, differs >= 0, `${JSON.stringify(text)}: the difference marked in both panes`);
    count("textbook comparisons");
  }
  // While it runs, lolex's own panes go on: an unclosed OBTW on every line
  // stops the textbook build at its bound, and the page says how far it got.
  const slow = bytesOf("HAI\n" + "OBTW x\n".repeat(40000));
  await t.load(slow);
  await t.waitForPane(t.native(slow).output);
  await page.waitForFunction(() => document.getElementById("textbook-pane").dataset.kind === "stopped" &&
    document.getElementById("textbook-pane").dataset.state === "done", bound);
  assert.match(await page.$eval("#textbook-says", (e) => e.textContent),
               /stopped at its bound, after examining [\d,]+ bytes, in the match that begins at byte \d+ of the program's 280004 bytes/);
  count("textbook comparisons");

  // ---- Accessibility, with the automaton, its graph and the comparison shown ----
  await t.load(bytesOf("HAI\nOBTW a TLDR\nVISIBLE x\nb TLDR\nIM IN YR loop\nKTHXBYE\n"));
  await page.click('#stepper [data-step="start"]');
  await t.waitForPanel(0);
  await waitFor("the step's walk", (s) => s.cells.length === 3 && s.pane.stepping === "true");
  await page.keyboard.press("F7");
  await page.click("#whole");  // back to the walk's graph
  await waitFor("the walk's graph", (s) => s.graph.whole === "false" && s.states.length > 0 && s.nowState.length === 1);
  if (!(await page.evaluate(() => typeof window.axe === "object")))
    await page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: scheme}]);
    const axe = await page.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
    assert.deepEqual(axe, [], `axe-core violations with the automaton shown, ${scheme}`);
    count("axe-core runs with the automaton shown");
  }
  await page.emulateMediaFeatures([]);

  // ---- The automaton's screenshot: IM IN YR, three bytes in ----
  await page.click("#textbook");
  await t.load(bytesOf("HAI\nIM IN YR loop\n  VISIBLE x\nIM OUTTA YR loop\nKTHXBYE\n"));
  await page.click('#stepper [data-step="start"]');
  await t.waitForPanel(0);
  for (const start of [3, 4]) await t.stepped("F8", start, start === 3 ? COPY : imInYr);
  const imIn = await walkOf(bytesOf("HAI\nIM IN YR loop\n"), 4);
  await waitFor("the step's walk", (s) => s.cells.length === imIn.count && s.pane.stepping === "true");
  for (let k = 0; k < 4; k++) await page.keyboard.press("F7");
  await waitFor("the screenshot's walk", (s) => s.nowState[0] === imIn.states[3] && s.cells.length === imIn.count);
  await page.mouse.move(5, 5);
  // The explanation and the automaton beside it.
  if (t.args.screenshot) {
    await page.$eval("#explain", (e) => e.scrollIntoView());
    const clip = await page.evaluate(() => {
      const a = document.getElementById("explain").getBoundingClientRect();
      const b = document.getElementById("automaton").getBoundingClientRect();
      const left = Math.min(a.left, b.left), top = Math.min(a.top, b.top);
      return {x: left - 4, y: top - 4 + scrollY, width: Math.max(a.right, b.right) - left + 8,
              height: Math.max(a.bottom, b.bottom) - top + 8};
    });
    await page.screenshot({path: path.join(path.dirname(t.args.screenshot), "automaton.png"), clip, captureBeyondViewport: true});
  }
  await page.click("#show-automaton");
  assert.equal(await page.$eval("#automaton", (e) => e.hidden), true, "the automaton hidden again");
};
