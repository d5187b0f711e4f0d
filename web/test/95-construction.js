// SPDX-License-Identifier: MIT
// The page's own construction of the automaton, through window.lolex:
// table() is the teaching table, tokens(input, {table}) and
// narrate(input, {table}) with it give what tokens(input) and
// narrate(input) give on every case and example, an edited
// table scans by its own ranks, and construct() gives the DFA, its steps,
// a pattern refused where it is at fault, and the bound of a huge table.
"use strict";
const assert = require("node:assert/strict");

module.exports = async ({page, cases, examples, count, ranks}) => {
  const {BLANK, WORD, NUMBER, RANKS, phraseRank} = ranks;
  const inputs = [...cases.map((c) => c.input), ...examples.map((e) => e.input)];
  const differ = await page.evaluate(async (hexes) => {
    const out = [];
    for (const hex of hexes) {
      const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
      const plain = (await window.lolex.tokens(bytes)).map(({start, length, kind}) => [start, length, kind]);
      const under = (await window.lolex.tokens(bytes, {table: window.lolex.table()}))
        .map(({start, length, kind}) => [start, length, kind]);
      const narrated = [await window.lolex.narrate(bytes), await window.lolex.narrate(bytes, {table: window.lolex.table()})];
      if (JSON.stringify(plain) !== JSON.stringify(under) || narrated[0].join() !== narrated[1].join()) out.push(hex);
    }
    return out;
  }, inputs.map((input) => Buffer.from(input).toString("hex")));
  assert.deepEqual(differ, [], "inputs whose tokens or narration differ under the unchanged table");
  count("inputs with the same tokens and narration under the unchanged table", inputs.length);

  const got = await page.evaluate(async (word) => {
    const table = window.lolex.table();
    const fresh = window.lolex.table();
    table.rules.unshift(...table.rules.splice(word - 1, 1));  // the word rule first
    const bytes = new TextEncoder().encode("HAI 12");
    const edited = await window.lolex.tokens(bytes, {table});
    const built = await window.lolex.construct(fresh);
    const {dfa, steps} = built;
    const classOf = (byte) => dfa.classes.findIndex((r) => r.some(([a, b]) => a <= byte && byte <= b));
    let state = dfa.start;
    for (const byte of new TextEncoder().encode("IM IN YR")) state = dfa.next[state][classOf(byte)];
    const refused = await window.lolex.construct({definitions: [], rules: [{pattern: "a", kind: "word"},
                                                                              {pattern: "ab/c", kind: "word"}]});
    const huge = await window.lolex.construct({definitions: [], rules: [{pattern: "(a|b)*a(a|b){20}", kind: "word"}]});
    return {rules: fresh.rules.length, word: fresh.rules[word - 1], edited, accept: dfa.accept[state],
            steps: steps.length === dfa.states, classes: dfa.classes.length,
            flexClasses: (await window.lolex.automaton()).classes.length,
            refused: refused.error, huge: huge.stopped};
  }, WORD);
  assert.equal(got.rules, RANKS);
  assert.deepEqual(got.word, {pattern: "[a-zA-Z]+", kind: "word", text: ""});
  // The word rule first: the rules that stood before it move one rank down.
  assert.deepEqual(got.edited, [{start: 0, length: 3, rank: 1, kind: "word"},
                                {start: 3, length: 1, rank: BLANK + 1, kind: "dropped blank"},
                                {start: 4, length: 2, rank: NUMBER, kind: "number"}],
                   "the word rule moved first takes HAI");
  assert.equal(got.accept, phraseRank("IM IN YR"));
  assert.ok(got.steps);
  assert.equal(got.classes, got.flexClasses - 1);
  assert.deepEqual([got.refused.rank, got.refused.index], [2, 2]);
  assert.match(got.refused.message, /^Rule 2: trailing context/);
  assert.equal(got.huge.reason, "states");
  assert.match(got.huge.message, /^The construction stopped with [\d,]+ states of the DFA, past its bound of 10,000/);
  count("constructions checked");
};
