// SPDX-License-Identifier: MIT
// How flex builds it, on the page: the dialog opened from the Rules pane
// shows the rules that can start with O (each of them one whose own DFA
// leaves its start state on O), their NFA and the DFA step by step; F7,
// Shift+F7 and the step buttons move through the steps of lolex.construct,
// the new state marked, its set marked in the NFA and said with the state
// it came from and the rule it accepts; the byte classes shown as bytes;
// the whole table stepped too, and a state chosen goes to its step. Takes
// the construction's screenshot (construction.png).
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");

module.exports = async (t) => {
  const {page, count, HANG} = t;
  const drawn = (position) => page.waitForFunction(
    (p) => document.getElementById("construction-view").dataset.drawn === String(p), {timeout: HANG}, position);

  // What the dialog shows, and lolex.construct's answer for its rules.
  const shown = () => page.evaluate(async () => {
    const dialog = document.getElementById("construction-view");
    const table = window.lolex.table();
    const only = dialog.dataset.rules === "all" ? undefined : dialog.dataset.rules.split(" ").map(Number);
    const built = await window.lolex.construct(table, only ? {only} : {});
    const ids = (selector) => [...dialog.querySelectorAll(selector)].map((n) => Number(n.id.slice(1)))
      .sort((a, b) => a - b);
    return {only, steps: built.steps, classes: built.dfa.classes, patterns: table.rules.map((r) => r.pattern),
            position: Number(dialog.dataset.position), says: dialog.querySelector(".says").textContent,
            dfa: ids(".dfa g.node[id^='s']"), now: ids(".dfa g.node.now"), inSet: ids(".nfa g.node.in-set"),
            nfaStates: dialog.querySelectorAll(".nfa g.node[id^='n']").length, nfaSize: built.nfa.states.length,
            classWords: [...dialog.querySelectorAll(".classes li")].map((li) => li.textContent)};
  });

  // The position shown agrees with lolex.construct's step there.
  const check = (s, k, {nfa = true} = {}) => {
    assert.equal(s.position, k);
    const step = s.steps[k];
    assert.deepEqual(s.now, [step.state], `the new state of step ${k + 1} marked`);
    assert.ok(s.dfa.includes(step.state) && (step.from === null || s.dfa.includes(step.from)));
    if (s.steps.length <= 40) assert.deepEqual(s.dfa, s.steps.slice(0, k + 1).map((st) => st.state).sort((a, b) => a - b));
    if (nfa) assert.deepEqual(s.inSet, step.set, `the set of step ${k + 1} marked in the NFA`);
    assert.ok(s.says.startsWith(`Step ${k + 1}: `), s.says);
    assert.ok(s.says.includes(`{${step.set.join(", ")}}`), `the set in: ${s.says}`);
    assert.ok(s.says.includes(step.from === null ? "the start state" : `from state ${step.from},`), s.says);
    if (step.accept) assert.ok(s.says.includes(`rule ${step.accept} (${s.patterns[step.accept - 1]})`), s.says);
    else assert.match(s.says, /accepts no rule\.$/);
    if (step.accepting.length > 1) assert.ok(s.says.includes(`rules ${step.accepting.join(", ")}`), s.says);
    count("construction steps shown as lolex.construct made them");
  };

  await page.click("#how-built");
  await drawn(0);
  let s = await shown();
  // Each rule chosen leaves its own DFA's start state on O; the others do not.
  const startsWithO = await page.evaluate(async (n) => {
    const table = window.lolex.table(), ranks = [];
    for (let r = 1; r <= n; r++) {
      const {dfa} = await window.lolex.construct(table, {only: [r]});
      const c = dfa.classes.findIndex((ranges) => ranges.some(([a, b]) => a <= 0x4f && 0x4f <= b));
      if (dfa.next[dfa.start][c]) ranks.push(r);
    }
    return ranks;
  }, s.patterns.length);
  assert.deepEqual(s.only, startsWithO, "the rules that can start with O");
  assert.equal(s.nfaStates, s.nfaSize, "every NFA state drawn");
  check(s, 0);
  // The classes as the bytes they hold: a class of one printable byte is that byte.
  assert.equal(s.classWords.length, s.classes.length);
  const single = s.classes.map((ranges, c) => [ranges, c])
    .filter(([ranges]) => ranges.length === 1 && ranges[0][0] === ranges[0][1] && ranges[0][0] > 0x20 && ranges[0][0] < 0x7f &&
            !"[]\\-^".includes(String.fromCharCode(ranges[0][0])));
  assert.ok(single.length > 3);
  for (const [ranges, c] of single) assert.equal(s.classWords[c], String.fromCharCode(ranges[0][0]));

  // F7 forward, Shift+F7 back, the buttons and their arrow keys.
  await page.focus("#construction-view .which");
  for (let k = 1; k <= 5; k++) {
    await page.keyboard.press("F7");
    await drawn(k);
    check(await shown(), k);
  }
  await page.keyboard.down("Shift");
  await page.keyboard.press("F7");
  await page.keyboard.up("Shift");
  await drawn(4);
  check(await shown(), 4);
  await page.click('#construction-view [data-step="forward"]');
  await drawn(5);
  await page.keyboard.press("ArrowRight");
  await drawn(6);
  check(await shown(), 6);
  await page.keyboard.press("ArrowLeft");
  await drawn(5);
  check(await shown(), 5);
  // The walk's F7 was not asked: the page is not stepping.
  assert.equal(await page.$eval("#automaton", (e) => e.dataset.stepping === "true"), false);
  // The last position: the DFA done.
  await page.evaluate(() => document.querySelector('#construction-view [data-step="forward"]').focus());
  for (let k = 6; k <= s.steps.length; k++) await page.keyboard.press("ArrowRight");
  await drawn(s.steps.length);
  s = await shown();
  assert.match(s.says, new RegExp(`^Done: .* The DFA has ${s.steps.length} states and ${s.classes.length} byte classes\\.$`));
  assert.equal(s.now.length, 0);
  // A state chosen in the drawing goes to the step that made it.
  const state = s.steps[3].state;
  await page.click(`#construction-view .dfa g.node#s${state}`);
  await drawn(3);
  check(await shown(), 3);

  if (t.args.screenshot) {
    const dialog = await page.$("#construction-view");
    await page.mouse.move(5, 5);
    await page.$eval("#construction-view", (d) => { d.scrollTop = 0; });
    await dialog.screenshot({path: path.join(path.dirname(t.args.screenshot), "construction.png")});
  }

  // The whole table: its NFA too large to draw, the DFA stepped.
  await page.select("#construction-view .which", "all");
  await drawn(0);
  s = await shown();
  assert.equal(s.only, undefined);
  assert.equal(s.nfaStates, 0);
  check(s, 0, {nfa: false});
  await page.focus("#construction-view .which");
  for (let k = 1; k <= 3; k++) await page.keyboard.press("F7");
  await drawn(3);
  check(await shown(), 3, {nfa: false});
  // One rule alone.
  await page.select("#construction-view .which", String(s.patterns.length - 2));
  await drawn(0);
  s = await shown();
  assert.deepEqual(s.only, [s.patterns.length - 2]);
  check(s, 0);
  await page.click("#construction-view .close");
  assert.equal(await page.$eval("#construction-view", (d) => d.open), false);
};
