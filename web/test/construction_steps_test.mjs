// SPDX-License-Identifier: MIT
// The construction read for people (src/construction-steps.js), on the
// page's own construction of the teaching table: the rules that can start
// with a byte, each step's sentence, the transitions known at each step,
// the DFA and NFA drawn, the classes as bytes.
import {test} from "node:test";
import assert from "node:assert/strict";
import {construct} from "../engine/construct/construct.js";
import {teachingTable} from "../page/src/construction.js";
import {rulesStartingWith, stepInWords, positionInWords, knownAt, dfaGraph, nfaGraph, classesInWords, bytesOfRanges}
  from "../page/src/construction-steps.js";
import {WORD, NUMBER, COPY, BLOCK_COMMENT, LINE_COMMENT} from "rule-table";
import {phraseRank} from "./ranks.mjs";

const table = teachingTable();
const whole = construct(table);
const small = {definitions: [], rules: [{pattern: "ab", kind: "word"}, {pattern: "a+", kind: "word"}]};

test("the rules that can start with a byte", () => {
  const byte = (c) => c.charCodeAt(0);
  for (const [c, expected] of [
    ["O", [BLOCK_COMMENT, phraseRank("O RLY?"), phraseRank("OIC"), phraseRank("OMG"), phraseRank("OMGWTF"), WORD, COPY]],
    ["7", [NUMBER, COPY]],
    ["B", [LINE_COMMENT, phraseRank("BOTH SAEM"), phraseRank("BOTH OF"), phraseRank("BIGGR OF"), WORD, COPY]],
  ]) {
    // Each rank listed once, in order; a rule of the table is listed exactly
    // where a DFA of that rule alone leaves its start state on the byte.
    const got = rulesStartingWith(whole.nfa, byte(c));
    const alone = table.rules.map((_, k) => k + 1).filter((r) => {
      const {dfa, classOf} = construct(table, {only: [r]});
      return dfa.next[dfa.start][classOf[byte(c)]] > 0;
    });
    assert.deepEqual(got, alone, `the rules that can start with ${c}`);
    for (const r of expected) assert.ok(got.includes(r), `rule ${r} starts with ${c}`);
  }
});

test("each step in words: the set, the bytes that led to it, the rule it accepts and why", () => {
  const built = construct(small);
  // NFA: 0 -> rule 1 (1 -a-> 2 -> 3 -b-> 4) and rule 2 (5 -a-> 6 -> 5 | 7).
  assert.deepEqual(built.steps.map((s) => [s.state, s.from, s.set]),
                   [[1, null, [1, 5]], [2, 1, [3, 5, 7]], [3, 2, [5, 7]], [4, 2, [4]]]);
  assert.deepEqual(built.steps.map((_, k) => positionInWords(built, small, k)).concat(positionInWords(built, small, 4)), [
    "Step 1: the start state, 1, is the set {1, 5}: the NFA states that the start reaches without reading a byte. " +
      "None of its NFA states accepts, so it accepts no rule.",
    "Step 2: from state 1, the bytes a lead to the NFA states {3, 5, 7}, a set not seen before: it is the new state 2. " +
      "One of its NFA states accepts rule 2 (a+), so it accepts that rule.",
    "Step 3: from state 2, the bytes a lead to the NFA states {5, 7}, a set not seen before: it is the new state 3. " +
      "One of its NFA states accepts rule 2 (a+), so it accepts that rule.",
    "Step 4: from state 2, the bytes b lead to the NFA states {4}, a set not seen before: it is the new state 4. " +
      "One of its NFA states accepts rule 1 (ab), so it accepts that rule.",
    "Done: no state leads to a set not seen before. The DFA has 4 states and 3 byte classes.",
  ]);
  // Two rules accepting at once: the best rank wins, both said.
  const both = {definitions: [], rules: [{pattern: "[a-z]+", kind: "word"}, {pattern: "if", kind: "word"}]};
  const twice = construct(both);
  const k = twice.steps.findIndex((s) => s.accepting.length === 2);
  assert.match(stepInWords(twice, both, k),
               /^Step \d+: from state \d+, the bytes f lead .* Its NFA states accept the rules 1, 2; it accepts the best rank, rule 1 \(\[a-z\]\+\)\.$/);
});

test("the transitions known at each step are the construction's, in its order", () => {
  for (const built of [construct(small), construct(table, {only: rulesStartingWith(whole.nfa, 0x4f)})]) {
    const {dfa, steps} = built;
    const all = knownAt(built, steps.length);
    // The end knows every transition of the DFA.
    const every = [];
    for (let s = 1; s <= dfa.states; s++) dfa.next[s].forEach((to, c) => { if (to) every.push({from: s, class: c, to}); });
    assert.deepEqual(all.edges, every);
    assert.equal(all.now, -1);
    let before = [];
    steps.forEach((step, k) => {
      const {edges, made, now} = knownAt(built, k);
      assert.equal(made, step.state);
      assert.equal(now, step.state);
      // Only states made so far; the step's own transition is known, and
      // what was known before still is.
      assert.ok(edges.every((e) => e.to <= made && e.from <= made));
      if (step.from !== null) assert.ok(edges.some((e) => e.from === step.from && e.class === step.class && e.to === step.state));
      assert.ok(before.every((b) => edges.some((e) => e.from === b.from && e.class === b.class)));
      before = edges;
    });
  }
});

test("the DFA and the NFA as Graphviz graphs", () => {
  const built = construct(small);
  assert.equal(dfaGraph(built, small, 1).split("\n").filter((l) => /^ {2}\d/.test(l)).join("\n"), [
    '  1 [id="s1", label=<1<BR/><FONT POINT-SIZE="9">{1, 5}</FONT>>, shape=ellipse, margin=0];',
    '  2 [id="s2", label=<2<BR/><FONT POINT-SIZE="9">{3, 5, 7}<BR/>rule 2 (a+)</FONT>>, shape=ellipse, peripheries=2, ' +
      'margin=0, class="accepting now"];',
    '  1 -> 2 [id="e1-2", label="a"];',
  ].join("\n"));
  // A large DFA: its last states drawn, with the start state and the one the step came from.
  const k = whole.steps.length - 1, step = whole.steps[k];
  const drawn = [...dfaGraph(whole, table, k, {most: 10}).matchAll(/id="s(\d+)"/g)].map((m) => Number(m[1]));
  assert.deepEqual(drawn, [...new Set([1, step.from, ...Array.from({length: 10}, (_, i) => step.state - 9 + i)])]
    .sort((a, b) => a - b));
  const nfa = nfaGraph(built, small);
  for (const line of ['subgraph cluster_1 {', 'label="rule 2 (a+), rank 2";', '4 [id="n4", label=<4<BR/><FONT POINT-SIZE="8">rank 1</FONT>>',
                      '1 -> 2 [label="a"];', '6 -> 5 [label="ε", style=dashed];', '0 -> 1 [label="ε", style=dashed];']) {
    assert.ok(nfa.includes(line), line);
  }
  assert.equal([...nfa.matchAll(/\[id="n\d+"/g)].length, built.nfa.states.length);
});

test("the byte classes as the bytes they hold", () => {
  const words = classesInWords(whole.dfa);
  assert.equal(words.length, whole.dfa.classes.length);
  const of = (byte) => words[whole.classOf[byte]];
  assert.deepEqual([of(0x4f), of(0x20), of(0x0a), of(0x35)], ["O", "space", "\\n", "[0-9]"]);
  // Every byte in exactly one class.
  assert.deepEqual(whole.dfa.classes.flatMap(bytesOfRanges).sort((a, b) => a - b), Array.from({length: 256}, (_, b) => b));
});
