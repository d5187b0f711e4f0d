// SPDX-License-Identifier: MIT
// The page's own construction of the automaton (web/engine/construct/),
// held to flex: node --test construction_test.mjs, with LOLEX_WORKER (the
// page's lolex-worker.js), LOLEX_CASES and LOLEX_TOKENS (a native build's
// tests/case_table and tests/token_table), LOLEX_EXAMPLES (the examples'
// folder), LOLEX_FLEX and LOLEX_CC (flex and a C compiler for this
// machine), and LOLEX_GENERATED for the build's modules.
import {test} from "node:test";
import assert from "node:assert/strict";
import {spawnSync, spawn} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {startWorker} from "../engine/node_worker.mjs";
import {construct, scannerOf, STATE_LIMIT} from "../engine/construct/construct.js";
import {matchAt, compiled} from "../engine/construct/scan.js";
import {teachingTable, tokensUnder, narrateUnder, construct as constructInWorker} from "../page/src/construction.js";
import {tokenList, KINDS} from "../page/src/tokens.js";
import {wordsOf, narrationUnder, PROBE} from "../page/src/table-narration.js";
import {PHRASES, RANKS, WORD, EXIT, BLOCK_COMMENT, COPY} from "rule-table";
import {phraseRank} from "./ranks.mjs";

const env = (name) => {
  const value = process.env[name];
  assert.ok(value && fs.existsSync(value), `${name} must name a file that exists: build the default and web presets first`);
  return value;
};
const ask = startWorker(env("LOLEX_WORKER"));
// The worker client's post, as the page's modules call it.
const post = (op, input, more = {}) => ask({op, input, ...more});
const bytes = (text) => Buffer.from(text, "latin1");

const cases = spawnSync(env("LOLEX_CASES"), [], {encoding: "utf8", maxBuffer: 1 << 28}).stdout.trim().split("\n")
  .map((line) => { const c = JSON.parse(line); return {name: c.name, input: Buffer.from(c.input, "hex")}; });
const exampleDir = env("LOLEX_EXAMPLES");
const examples = fs.readdirSync(exampleDir).filter((f) => f.endsWith(".lol")).sort()
  .map((f) => ({name: f, input: fs.readFileSync(path.join(exampleDir, f))}));
// Every match of the cases and the examples, by the reference model.
const reference = spawnSync(env("LOLEX_TOKENS"), [exampleDir], {encoding: "utf8", maxBuffer: 1 << 28}).stdout
  .trim().split("\n").map((line) => JSON.parse(line));
assert.ok(cases.length > 0 && examples.length > 0);

// A small generator, seeded, so that every run makes the same inputs and tables.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return {next, below, pick: (list) => list[below(list.length)]};
}

// Inputs made of the table's own pieces: phrases and their beginnings,
// comment openers and terminators, blanks, line ends, NUL and 8-bit bytes.
function generatedInputs(seed, count, size) {
  const r = random(seed);
  const pieces = [...PHRASES.map(([p]) => p), ...PHRASES.map(([p]) => p.slice(0, 1 + r.below(p.length))),
    "BTW", "BTW x\n", "OBTW", "OBTW\n", "TLDR\n", "TLDR\r\n", "TLDR", "T", "TL", "TLD", "TT", "L", "LD", "R",
    " ", " ", "\t", "\n", "\n", "\r", "\r\n", "\0", "\x01", "\xff", "\x80", "?", "12", "7", "abc", "Z", "x1",
    "exit", "AB", "ABC", "\"", "\\", "-", "]", "aaab", "ba"];
  return Array.from({length: count}, () => {
    let text = "";
    while (text.length < size) {
      const piece = r.pick(pieces);
      // exit ends the scan: rarely, so that most of an input is scanned.
      if (piece === "exit" && r.below(8) !== 0) continue;
      text += piece;
    }
    return bytes(text);
  });
}

const scanWith = (table, input) => Array.from(scannerOf(table).scan(input));
const triples = (flat) => Array.from({length: flat.length / 3}, (_, k) => flat.slice(3 * k, 3 * k + 3));

// ---- Patterns -----------------------------------------------------------

test("each piece of flex's syntax matches what flex matches", () => {
  // [pattern, definitions, input, the length of the longest match at its start]
  const table = [
    ['"a\\tb"', [], "a\tbc", 3],
    ['"O RLY?"', [], "O RLY?x", 6],
    ["\\x41+", [], "AAAB", 3],
    ["\\101\\102", [], "ABC", 2],
    ["\\0", [], "\0", 1],
    ["[\\0-\\x08]+", [], "\0\x05\x08\x09", 3],
    ["[]a]+", [], "]a]b", 3],
    ["[-a]+", [], "-a-b", 3],
    ["[a-]+", [], "a-a+", 3],
    ["[^a-z]+", [], "AB\n1x", 4],
    [".+", [], "ab\xff\ncd", 3],
    ["(.|\\n)+", [], "ab\ncd", 5],
    ["[0-9]{3}", [], "12345", 3],
    ["[0-9]{2,3}", [], "12345", 3],
    ["[0-9]{2,}", [], "12345x", 5],
    ["[0-9]{2,4}", [], "1x", 0],
    ['"ab"*c', [], "ababc", 5],
    ["ab*", [], "abbba", 4],
    ["a|bc|d", [], "bcd", 2],
    ["(a|b)+c?", [], "abbac!", 5],
    ["{x}{x}", [["x", "[A-Z]|1"]], "A1B", 2],
    ["{x}+", [["x", "ab"]], "ababa", 4],
    ['"\\""\\\\', [], "\"\\", 2],
    ["\\.", [], ".a", 1],
    ["[\\]]", [], "]", 1],
    ["\\n\\r\\f\\v\\a\\b", [], "\n\r\f\v\x07\x08", 6],
    ["\\q", [], "q", 1],
  ];
  for (const [pattern, definitions, input, length] of table) {
    const machine = scannerOf({definitions, rules: [{pattern, kind: "word", text: ""}]}).scan(bytes(input));
    const got = machine[2] === 1 ? machine[1] : 0;
    assert.equal(got, length, `${pattern} on ${JSON.stringify(input)}`);
  }
});

test("what the syntax does not take is refused, naming the place in the pattern", () => {
  // [pattern, index, words of the message]
  const table = [
    ["a/b", 1, "trailing context"],
    ["^a", 0, "anchor to the start of a line"],
    ["a$", 1, "anchor to the end of a line"],
    ["<<EOF>>", 0, "start condition or <<EOF>>"],
    ["<X>a", 0, "start condition"],
    ["a b", 1, "blank outside quotes"],
    ['"ab', 0, "never closed"],
    ["[ab", 0, "class that is never closed"],
    ["[[:alpha:]]", 1, "class expression"],
    ["(ab", 0, "group that is never closed"],
    ["ab)", 2, "with no opening one"],
    ["a||b", 2, "empty alternative"],
    ["()", 1, "empty group"],
    ["*a", 0, "nothing before it"],
    ["a{3,2}", 1, "less than its least"],
    ["a{2000}", 1, "more than 1000"],
    ["{nope}", 0, "{nope} is not defined"],
    ["[z-a]", 1, "end comes before its start"],
    ["\\x", 0, "no hexadecimal digit"],
    ["\\777", 0, "more than a byte"],
    ["\u010d", 0, "not a byte"],
    ["", 0, "empty pattern"],
  ];
  for (const [pattern, index, words] of table) {
    const {error} = construct({definitions: [], rules: [{pattern: "x", kind: "word"}, {pattern, kind: "word"}]});
    assert.ok(error, `${JSON.stringify(pattern)} is refused`);
    assert.equal(error.rank, 2, `${pattern}: the rule`);
    assert.equal(error.index, index, `${pattern}: where`);
    assert.ok(error.message.includes(words) && error.message.startsWith("Rule 2: "), `${pattern}: ${error.message}`);
  }
  // A fault in a definition names the definition and the place in its pattern.
  const {error} = construct({definitions: [["d", "a|/"]], rules: [{pattern: "x{d}", kind: "word"}]});
  assert.deepEqual([error.definition, error.index, error.rank], ["d", 2, 1]);
  assert.match(error.message, /^Rule 1: In \{d\}: trailing context/);
  assert.match(construct({definitions: [["d", "a{d}"]], rules: [{pattern: "{d}", kind: "word"}]}).error.message, /uses itself/);
});

// ---- The unchanged table against flex's automaton -------------------------

const teaching = teachingTable();

test("the teaching table is the 37 rules in rank order, in flex's syntax", () => {
  assert.equal(teaching.rules.length, RANKS);
  assert.deepEqual(teaching.rules[WORD - 1], {pattern: "[a-zA-Z]+", kind: "word", text: ""});
  assert.deepEqual(teaching.rules[EXIT - 1], {pattern: "\"exit\"", kind: "exit", text: ""});
  assert.deepEqual(teaching.rules[3], {pattern: `"${PHRASES[0][0]}"`, kind: "keyword phrase", text: PHRASES[0][1]});
  assert.deepEqual(teaching.definitions.map(([name]) => name), ["after_t", "not_tldr", "block_body", "block_comment"]);
  assert.ok(teaching.rules.every((rule) => KINDS.includes(rule.kind)));
});

test("the page's DFA scans every case and example as the reference model does", () => {
  for (const {name, input, tokens} of reference) {
    const want = tokens.map(([start, length, rank]) => [start, length, rank]);
    assert.deepEqual(triples(scanWith(teaching, Buffer.from(input, "hex"))), want, name);
  }
});

test("at every match start the page's DFA finds the length and rank of lolex.walk", async () => {
  const {scan} = scannerOf(teaching);
  const machine = compiled(construct(teaching).dfa, construct(teaching).classOf);
  const inputs = [...cases.map((c) => c.input), ...examples.map((e) => e.input), ...generatedInputs(36, 60, 400)];
  let starts = 0;
  for (const input of inputs) {
    for (const [start] of triples(Array.from(scan(input)))) {
      const w = (await ask({op: "walk", input, start})).walk;
      const [length, rank] = matchAt(machine, input, start);
      assert.deepEqual([length, rank], [w.length, w.rank], `at ${start} of ${JSON.stringify(input.toString("latin1"))}`);
      starts++;
    }
  }
  assert.ok(starts > 5000, `${starts} match starts`);
});

test("the page's DFA and flex's accept the same rule on the same bytes from every state", async () => {
  const flex = (await ask({op: "automaton"})).automaton;
  const {dfa, classOf} = construct(teaching);
  const flexClass = new Array(256);
  flex.classes.forEach((ranges, c) => { for (const [a, b] of ranges) for (let x = a; x <= b; x++) flexClass[x] = c; });
  // Walk both from their start states on every byte (a NUL as flex's walk
  // reads it, the stand-in 0x01), pairing the states they reach.
  const paired = new Map([[`${flex.start},${dfa.start}`, [flex.start, dfa.start]]]);
  const todo = [[flex.start, dfa.start]];
  while (todo.length) {
    const [f, m] = todo.pop();
    assert.equal(dfa.accept[m], flex.accept[f], `flex's state ${f} and the page's ${m} accept alike`);
    for (let byte = 0; byte < 256; byte++) {
      const ft = flex.next[f][flexClass[byte === 0 ? 1 : byte]], mt = dfa.next[m][classOf[byte]];
      assert.equal(mt > 0, ft > 0, `a transition on ${byte} from flex's ${f} and the page's ${m}`);
      if (mt > 0 && !paired.has(`${ft},${mt}`)) { paired.set(`${ft},${mt}`, [ft, mt]); todo.push([ft, mt]); }
    }
  }
  const mine = new Set([...paired.values()].map(([, m]) => m)), theirs = new Set([...paired.values()].map(([f]) => f));
  assert.equal(mine.size, dfa.states, "every state of the page's DFA is reached");
  // flex's other two: its start state for the beginning of a line (no rule
  // uses ^, so its row is the start state's) and its end-of-buffer state,
  // entered on class 0 (NUL) alone.
  assert.equal(theirs.size, flex.states - 2);
  assert.deepEqual(flex.next[2], flex.next[1]);
  // Each state of the page's DFA is one or two of flex's: flex keeps the
  // states that a byte leads to in the set even where they only move on,
  // so a loop's first entry and its return are two sets there.
  assert.ok(dfa.states < theirs.size && theirs.size <= 2 * dfa.states);
  assert.equal(dfa.classes.length, flex.classes.length - 1, "flex's class 0 holds NUL alone");
});

test("the unchanged table given to tokens gives the same tokens as without it", async () => {
  const inputs = [...cases.map((c) => c.input), ...examples.map((e) => e.input), ...generatedInputs(7, 20, 300)];
  for (const input of inputs) {
    const lolex = tokenList((await ask({op: "tokens", input})).tokens).map(({start, length, kind}) => ({start, length, kind}));
    const under = (await tokensUnder(post, input, teachingTable())).map(({start, length, kind}) => ({start, length, kind}));
    assert.deepEqual(under, lolex, JSON.stringify(input.toString("latin1")));
  }
});

test("the narration under the unchanged table is lolex's, byte for byte", async () => {
  const probe = await ask({op: "tokens", input: PROBE});
  const words = wordsOf({output: probe.output, tokens: tokenList(probe.tokens)});
  assert.deepEqual([...words.labels.keys()].sort(), ["block comment", "line comment", "number", "word"]);
  const inputs = [...cases.map((c) => c.input), ...examples.map((e) => e.input), ...generatedInputs(8, 20, 300)];
  for (const input of inputs) {
    const lolex = Buffer.from((await ask({op: "narrate", input})).output);
    const under = Buffer.from(await narrateUnder(post, input, teaching));
    assert.equal(under.toString("latin1"), lolex.toString("latin1"), JSON.stringify(input.toString("latin1")));
  }
  // Under an edited table: the word rule first, so HAI is a word; a phrase of its own.
  const edited = teachingTable();
  edited.rules.unshift(...edited.rules.splice(WORD - 1, 1));
  edited.rules.splice(1, 0, {pattern: "\"!!\"", kind: "keyword phrase", text: "Shouted"});
  const input = bytes("HAI !!7");
  assert.equal(Buffer.from(narrationUnder(input, await tokensUnder(post, input, edited), edited, words)).toString("latin1"),
               "Enter String: \nString Literals HAIShoutedNumber Literals 7");
  assert.deepEqual(await narrateUnder(post, input, edited), narrationUnder(input, await tokensUnder(post, input, edited), edited, words));
});

// ---- The construction's record and its bounds ----------------------------

test("the construction records each new state: its set, where it came from and the rule it accepts", () => {
  const table = {definitions: [], rules: [{pattern: '"IT"', kind: "keyword phrase", text: "it"},
                                         {pattern: "[A-Z]+", kind: "word", text: ""}]};
  const {nfa, dfa, steps} = construct(table);
  const classOf = (ch) => dfa.classes.findIndex((ranges) => ranges.some(([a, b]) => a <= ch.charCodeAt(0) && ch.charCodeAt(0) <= b));
  // The NFA: its start moves to each rule's start; each rule's end accepts its rank.
  assert.deepEqual(nfa.states[nfa.start].epsilon, nfa.rules.map((r) => r.start));
  assert.deepEqual(nfa.rules.map((r) => nfa.states[r.end].accept), [1, 2]);
  // Classes: I, T, the other capitals, and every other byte.
  assert.equal(dfa.classes.length, 4);
  assert.equal(steps.length, dfa.states);
  assert.deepEqual(steps[0], {state: 1, set: dfa.sets[1], from: null, class: null, accept: 0, accepting: []});
  const afterI = dfa.next[1][classOf("I")], afterIT = dfa.next[afterI][classOf("T")];
  const step = steps.find((s) => s.state === afterIT);
  assert.deepEqual([step.from, step.class, step.accept, step.accepting], [afterI, classOf("T"), 1, [1, 2]]);
  assert.equal(dfa.accept[afterI], 2);
  assert.equal(dfa.next[1][classOf("a")], 0);
  assert.ok(steps.every((s) => s.set === dfa.sets[s.state] && s.accept === dfa.accept[s.state]));
});

test("the automaton of a few chosen rules keeps their ranks", async () => {
  // Every rule that can start with O (its automaton alone has a transition
  // on O from its start): the block comment, the phrases of O, the word
  // rule and the copied byte.
  const starting = teaching.rules.map((rule, k) => k + 1).filter((rank) => {
    const {dfa, classOf} = construct(teaching, {only: [rank]});
    return dfa.next[dfa.start][classOf["O".charCodeAt(0)]] > 0;
  });
  assert.deepEqual(starting, [BLOCK_COMMENT, ...["O RLY?", "OMG", "OMGWTF", "OIC"].map(phraseRank), WORD, COPY]);
  // Given in any order, and more than once: taken in rank order, once.
  const {nfa, dfa} = construct(teaching, {only: [WORD, ...[...starting].reverse()]});
  assert.deepEqual(nfa.rules.map((r) => r.rank), starting);
  assert.deepEqual(nfa.states[nfa.start].epsilon, nfa.rules.map((r) => r.start));
  const walked = (text) => {
    const {classOf} = construct(teaching, {only: starting});
    let state = dfa.start;
    for (const byte of bytes(text)) state = dfa.next[state][classOf[byte]];
    return dfa.accept[state];
  };
  assert.deepEqual(["OMG", "OMGW", "OMGWTF", "O", "O "].map(walked),
                   [phraseRank("OMG"), WORD, phraseRank("OMGWTF"), WORD, 0]);
  assert.equal(dfa.next[dfa.start][construct(teaching, {only: starting}).classOf["H".charCodeAt(0)]] > 0, true,
               "H begins a word");
  assert.ok(dfa.states < construct(teaching).dfa.states);
  assert.deepEqual((await constructInWorker(post, teaching, {only: starting})).dfa.accept, dfa.accept);
  assert.throws(() => construct(teaching, {only: [RANKS + 1]}), /only must list ranks of the table's rules, 1 to 37/);
});

test("a table whose DFA would be huge stops at the bound and says so", async () => {
  const huge = {definitions: [], rules: [{pattern: "(a|b)*a(a|b){20}", kind: "word", text: ""}]};
  const r = construct(huge);
  assert.equal(r.stopped.reason, "states");
  assert.ok(r.stopped.states > STATE_LIMIT && r.dfa.states === r.stopped.states);
  assert.match(r.stopped.message, /^The construction stopped with 10,0\d\d states of the DFA, past its bound of 10,000/);
  // The time bound, on a clock of the test's own: each reading a second on.
  let t = 0;
  const timed = construct(huge, {now: () => (t += 1000), timeLimitMs: 3000});
  assert.equal(timed.stopped.reason, "time");
  assert.match(timed.stopped.message, /^The construction stopped after 3 s, its bound, with \d+ states of the DFA made/);
  // The bound of the sets' size: here 40 NFA states in all.
  const sized = construct({definitions: [], rules: [{pattern: "[ab]*a[ab]{3}", kind: "word"}]}, {setLimit: 40});
  assert.equal(sized.stopped.reason, "sets");
  assert.ok(sized.dfa.sets.reduce((n, set) => n + (set ? set.length : 0), 0) > 40);
  assert.match(sized.stopped.message, /whose sets hold more than 40 NFA states together, its bound/);
  assert.equal(construct({definitions: [], rules: [{pattern: "[ab]*a[ab]{3}", kind: "word"}]}).stopped, null);
  // In the worker, as the page asks: the answer says so, and a scan with the table is refused.
  assert.equal((await constructInWorker(post, huge)).stopped.reason, "states");
  await assert.rejects(tokensUnder(post, bytes("ab"), huge), /past its bound of 10,000/);
  await assert.rejects(tokensUnder(post, bytes("ab"), {definitions: [], rules: [{pattern: "a/b"}]}), /Rule 1: trailing context/);
  assert.match(construct({definitions: [], rules: [{pattern: "(((a{1000}){1000}))"}]}).error.message,
               /more than 200,000 states/);
});

test("a byte that no rule matches is copied by flex's default rule, ranked after the table", () => {
  const table = {definitions: [], rules: [{pattern: "a+", kind: "word"}, {pattern: "\"x\"", kind: "exit"}]};
  assert.deepEqual(triples(scanWith(table, bytes("aa?ax a"))), [[0, 2, 1], [2, 1, 3], [3, 1, 1], [4, 1, 2]]);
});

// ---- Edited tables against flex -----------------------------------------

// Patterns for rows changed or added: flex's syntax as the teaching table
// uses it, and the other pieces the page takes.
const POOL = ["[A-Z]+", "[a-z][a-z0-9_]*", "[^ \\t\\n]+", "\\x41+", "\\101\\102", "[0-9]{2,4}", "[0-9]{3}",
  "[0-9]{2,}", "\"BTW\".*", "\"BTW\"[^\\n]*\\n", "[\\0-\\x08]", "[\\x80-\\xff]+", ".", "\\n", "[ \\t]+",
  "\"OBTW\"(.|\\n)*\"TLDR\"", "{block_comment}", "\"I\"(\" \"[A-Z]+)+", "[]a]", "[-a]+", "[a-]", "\"\\\"\"", "\\\\",
  "\"a\\tb\"", "[^a-zA-Z0-9]", "I|IT|ITZ", "(O|OM|OMG)(WTF)?", "\"exit\"", "[eE][xX][iI][tT]", "T{after_t}LDR",
  "(\"SUM\"|\"DIFF\")\" OF\"", "[A-Z]{2}\" \"?[A-Z]", "\\r?\\n", "\"O RLY?\"", "(a|b)*a(a|b){2}", "[0-9]+\\.[0-9]*",
  ".|\\n", "\"TLDR\"\\r?\\n", "[A-Za-z]+[0-9]+", "\"HAI\"\\ [0-9]"];
const KIND_POOL = ["keyword phrase", "word", "number", "line comment", "copied byte", "dropped blank", "keyword phrase"];

// A table changed by one to four edits: a row moved, a pattern changed or
// repeated, a row added or removed, a definition changed.
function editedTable(r) {
  const t = teachingTable();
  const edits = 1 + r.below(4);
  for (let e = 0; e < edits; e++) {
    const rules = t.rules, k = r.below(rules.length);
    switch (r.below(6)) {
      case 0: { const [row] = rules.splice(k, 1); rules.splice(r.below(rules.length + 1), 0, row); break; }
      case 1: rules[k] = {...rules[k], pattern: r.pick(POOL)}; break;
      case 2: rules[k] = {...rules[k], pattern: r.pick([`(${rules[k].pattern})+`, `(${rules[k].pattern}){1,2}`,
                                                         `${rules[k].pattern}|${r.pick(POOL)}`, `(${rules[k].pattern})?x`])}; break;
      case 3: rules.splice(r.below(rules.length + 1), 0, {pattern: r.pick(POOL), kind: r.pick(KIND_POOL), text: "added"}); break;
      case 4: if (rules.length > 1) rules.splice(k, 1); break;
      case 5: t.definitions[1] = ["not_tldr", r.pick(["[^TL]|L[^TD]", "[^T]", "[^TL]|L([^TD]|D[^TR])"])]; break;
    }
  }
  return t;
}

// flex's rule file for a table: each rule notes its rank and length (a rule
// of the kind "exit" then ends the scan), flex's default rule (its ECHO)
// the rank after the last.
function flexRuleFile(table, prefix) {
  const rows = table.rules.map((rule, k) =>
    `${rule.pattern}\t{ note(${k + 1}, yyleng);${rule.kind === "exit" ? " return 0;" : ""} }`);
  return `%option prefix="${prefix}" reentrant noyywrap nounput noinput never-interactive nounistd 8bit
%{
void note(int rank, int length);
#define ECHO note(${table.rules.length + 1}, yyleng)
%}
${table.definitions.map(([name, pattern]) => `${name}\t${pattern}`).join("\n")}
%%
${rows.join("\n")}
%%
void ${prefix}_run(const char* bytes, int size) {
    yyscan_t scanner;
    ${prefix}lex_init(&scanner);
    YY_BUFFER_STATE b = ${prefix}_scan_bytes(bytes, size, scanner);
    ${prefix}lex(scanner);
    ${prefix}_delete_buffer(b, scanner);
    ${prefix}lex_destroy(scanner);
}
`;
}

// The driver: for each table and each input (read from the file named by
// its argument: a count, then each input's size and bytes), one line of
// "rank length" pairs.
function driver(prefixes) {
  return `#include <stdio.h>
#include <stdlib.h>
${prefixes.map((p) => `void ${p}_run(const char*, int);`).join("\n")}
static void (*const runs[])(const char*, int) = {${prefixes.map((p) => `${p}_run`).join(", ")}};
void note(int rank, int length) { printf(" %d %d", rank, length); }
int main(int argc, char** argv) {
    FILE* f = fopen(argv[1], "rb");
    int count;
    if (!f || fread(&count, sizeof count, 1, f) != 1) return 2;
    char** inputs = malloc(count * sizeof *inputs);
    int* sizes = malloc(count * sizeof *sizes);
    for (int i = 0; i < count; i++) {
        if (fread(&sizes[i], sizeof sizes[i], 1, f) != 1) return 2;
        inputs[i] = malloc(sizes[i] + 1);
        if (fread(inputs[i], 1, sizes[i], f) != (size_t)sizes[i]) return 2;
    }
    for (size_t t = 0; t < sizeof runs / sizeof runs[0]; t++)
        for (int i = 0; i < count; i++) { runs[t](inputs[i], sizes[i]); putchar('\\n'); }
    return 0;
}
`;
}

// Runs `commands` ([program, args]) at most `width` at a time; rejects with
// the first that fails, and its messages.
async function runAll(commands, width) {
  let next = 0;
  const one = async () => {
    while (next < commands.length) {
      const [program, args] = commands[next++];
      await new Promise((resolve, reject) => {
        const child = spawn(program, args, {stdio: ["ignore", "ignore", "pipe"]});
        let errors = "";
        child.stderr.on("data", (d) => { errors += d; });
        child.on("error", reject);
        child.on("close", (status) => (status === 0 ? resolve() : reject(new Error(`${program} ${args.join(" ")}: ${errors}`))));
      });
    }
  };
  await Promise.all(Array.from({length: width}, one));
}

test("200 edited tables scan generated inputs as flex's builds of them do", async () => {
  const flex = env("LOLEX_FLEX"), cc = env("LOLEX_CC");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-construction-"));
  try {
    const r = random(200);
    const tables = Array.from({length: 200}, () => editedTable(r));
    const inputs = [...generatedInputs(11, 24, 300), ...examples.slice(0, 3).map((e) => e.input)];
    const prefixes = tables.map((_, k) => `t${k}`);
    tables.forEach((table, k) => fs.writeFileSync(path.join(dir, `${prefixes[k]}.l`), flexRuleFile(table, prefixes[k])));
    fs.writeFileSync(path.join(dir, "driver.c"), driver(prefixes));
    const width = Math.max(2, Math.min(8, os.availableParallelism() - 1));
    await runAll(prefixes.map((p) => [flex, ["-o", path.join(dir, `${p}.c`), path.join(dir, `${p}.l`)]]), width);
    await runAll([...prefixes, "driver"].map((p) => [cc, ["-O0", "-w", "-c", "-o", path.join(dir, `${p}.o`), path.join(dir, `${p}.c`)]]), width);
    const program = path.join(dir, "tables");
    await runAll([[cc, ["-o", program, ...[...prefixes, "driver"].map((p) => path.join(dir, `${p}.o`))]]], 1);
    const file = [Buffer.from(Int32Array.of(inputs.length).buffer)];
    for (const input of inputs) file.push(Buffer.from(Int32Array.of(input.length).buffer), input);
    fs.writeFileSync(path.join(dir, "inputs"), Buffer.concat(file));
    const run = spawnSync(program, [path.join(dir, "inputs")], {encoding: "latin1", maxBuffer: 1 << 28});
    assert.equal(run.status, 0, run.stderr);
    const lines = run.stdout.split("\n");
    let differences = 0, compared = 0;
    const first = [];
    tables.forEach((table, k) => {
      const {scan} = scannerOf(table);
      inputs.forEach((input, i) => {
        const theirs = lines[k * inputs.length + i].trim().split(" ").filter(Boolean).map(Number);
        const mine = [];
        for (const [, length, rank] of triples(Array.from(scan(input)))) mine.push(rank, length);
        compared += mine.length / 2;
        if (JSON.stringify(mine) !== JSON.stringify(theirs)) {
          differences++;
          if (first.length < 3) first.push(`table ${k} (${JSON.stringify(table.rules.map((x) => x.pattern))}), input ${i}`);
        }
      });
    });
    assert.equal(differences, 0, `scans that differ from flex's: ${first.join("; ")}`);
    assert.ok(compared > 100000, `${compared} tokens compared`);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
