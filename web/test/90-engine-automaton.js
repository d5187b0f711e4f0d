// SPDX-License-Identifier: MIT
// The engine's automaton and its textbook build, through window.lolex:
// the walk finds explain()'s winner at every match start of the cases and
// the examples; the walk's fields for known matches; the textbook build's
// narration against the native textbook build's, and its bound.
"use strict";
const assert = require("node:assert/strict");
const {spawnSync} = require("node:child_process");
const path = require("node:path");

module.exports = async ({page, args, cases, examples, expectedTokens, count, ranks}) => {
  // The walk against explain() at every match start.
  for (const e of expectedTokens) {
    const got = await page.evaluate(async (hex, starts) => {
      const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
      const answers = [];
      for (const start of starts) {
        const [w, x] = await Promise.all([window.lolex.walk(bytes, start), window.lolex.explain(bytes, start)]);
        answers.push({walk: [w.start, w.length, w.rank], explain: [x.start, x.length, x.rank]});
      }
      return answers;
    }, e.input, e.tokens.map(([start]) => start));
    got.forEach(({walk, explain}, i) => {
      assert.deepEqual(walk, explain, `${e.name}: the walk at ${e.tokens[i][0]}`);
      count("walks with explain's winner");
    });
  }

  // Known walks: [input, start, length, rank, stop, reason, backup, the
  // steps' accepting ranks, where the stand-in was read].
  const {BLOCK_COMMENT, WORD, phraseRank} = ranks;
  const [imInYr, omg, omgwtf] = ["IM IN YR", "OMG", "OMGWTF"].map(phraseRank);
  const known = [
    ["IM IN YR x", 0, 8, imInYr, 8, "jam", 0, [WORD, WORD, 0, 0, 0, 0, 0, imInYr], []],
    ["SUM O1", 0, 3, WORD, 5, "jam", 2, [WORD, WORD, WORD, 0, 0], []],
    ["OMGWTF", 0, 6, omgwtf, 6, "end", 0, [WORD, WORD, omg, WORD, WORD, omgwtf], []],
    ["OBTW x", 0, 4, WORD, 6, "end", 2, [WORD, WORD, WORD, WORD, 0, 0], []],
    ["OBTW \0\nTLDR\n", 0, 12, BLOCK_COMMENT, 12, "end", 0,
     [WORD, WORD, WORD, WORD, 0, 0, 0, 0, 0, 0, 0, BLOCK_COMMENT], [5]],
  ];
  for (const [text, start, length, rank, stop, reason, backup, accepts, standIns] of known) {
    const w = await page.evaluate(async (text, start) => {
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      const w = await window.lolex.walk(bytes, start);
      const a = await window.lolex.automaton();
      // Each step's state follows from the one before by the tables.
      const followed = w.steps.every((s, i) => s.state === a.next[i ? w.steps[i - 1].state : a.start][s.class]);
      return {...w, states: Array.from(w.states), followed};
    }, text, start);
    const what = JSON.stringify(text);
    assert.deepEqual([w.length, w.rank, w.stop.offset, w.stop.reason, w.backup, w.last.offset],
                     [length, rank, stop, reason, backup, start + length], what);
    assert.deepEqual(w.steps.map((s) => s.accept), accepts, `${what}: accepting steps`);
    assert.deepEqual(w.steps.filter((s) => s.standIn).map((s) => s.offset), standIns, `${what}: the stand-in`);
    assert.deepEqual(w.states, w.steps.map((s) => s.state), `${what}: states`);
    assert.ok(w.followed, `${what}: the steps follow the automaton's transitions`);
    count("known walks");
  }

  // The textbook build against the native one, on the cases and examples.
  const textbook = path.join(path.dirname(args.lolex), "bench", "lolex_textbook");
  for (const c of [...cases, ...examples]) {
    const expected = spawnSync(textbook, [], {input: c.input, maxBuffer: 1 << 28});
    assert.equal(expected.status, 0, `${c.name}: the native textbook build`);
    const got = await page.evaluate(async (hex) => {
      const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
      return Array.from(await window.lolex.narrate(bytes, {build: "textbook"}));
    }, c.input.toString("hex"));
    assert.ok(Buffer.from(got).equals(expected.stdout), `${c.name}: the textbook build's narration`);
    count("textbook narrations as natively");
  }

  // Past its bound, the textbook build says how far it got.
  const stopped = await page.evaluate(async () => {
    const bytes = new TextEncoder().encode("HAI\n" + "OBTW x\n".repeat(500));
    const whole = await window.lolex.textbook(bytes);
    const caught = await window.lolex.narrate(bytes, {build: "textbook", limit: whole.examined - 1})
      .then(() => null, (e) => ({message: e.message, ...e.stopped, output: Array.from(e.stopped.output)}));
    return {caught, whole: Array.from(whole.output), wholeStopped: whole.stopped};
  });
  assert.equal(stopped.wholeStopped, null);
  assert.ok(stopped.caught && stopped.caught.error === "" && /stopped at byte \d+/.test(stopped.caught.message));
  assert.deepEqual(stopped.caught.output, stopped.whole.slice(0, stopped.caught.output.length));
  count("textbook bounds");
};
