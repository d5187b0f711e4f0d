// SPDX-License-Identifier: MIT
// The page's engine without the page: the worker script (the WebAssembly
// module and the worker, web/engine/worker/) run in node, against the native builds:
//   node --test engine_test.mjs
// with LOLEX_WORKER (the page's lolex-worker.js), LOLEX_NATIVE (lolex),
// LOLEX_TEXTBOOK (the native textbook build, bench/lolex_textbook),
// LOLEX_CASES and LOLEX_TOKENS (a native build's tests/case_table and
// tests/token_table) and LOLEX_EXAMPLES (the examples' folder).
import {test} from "node:test";
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {startWorker} from "../engine/node_worker.mjs";
import {LINE_COMMENT, BLOCK_COMMENT, EXIT, WORD, COPY, RANKS} from "rule-table";
import {phraseRank as phrase} from "./ranks.mjs";
import {KINDS, joined} from "../page/src/tokens.js";

const env = (name) => {
  const value = process.env[name];
  assert.ok(value && fs.existsSync(value), `${name} must name a file that exists: build the default preset first`);
  return value;
};
const ask = startWorker(env("LOLEX_WORKER"));
const run = (program, input) => {
  const r = spawnSync(program, [], {input, maxBuffer: 1 << 30});
  assert.equal(r.status, 0, `${program}: status`);
  return r.stdout;
};
const native = (input) => run(env("LOLEX_NATIVE"), input);
const nativeTextbook = (input) => run(env("LOLEX_TEXTBOOK"), input);

const cases = spawnSync(env("LOLEX_CASES"), [], {encoding: "utf8", maxBuffer: 1 << 28}).stdout.trim().split("\n").map((line) => {
  const c = JSON.parse(line);
  return {name: c.name, input: Buffer.from(c.input, "hex")};
});
const exampleDir = env("LOLEX_EXAMPLES");
const examples = fs.readdirSync(exampleDir).filter((f) => f.endsWith(".lol")).sort()
  .map((f) => ({name: f, input: fs.readFileSync(path.join(exampleDir, f))}));
// Every match of the cases and the examples, by the reference model:
// {name, input (hex), tokens: [[start, length, rank, candidates], ...]}.
const matches = spawnSync(env("LOLEX_TOKENS"), [exampleDir], {encoding: "utf8", maxBuffer: 1 << 28}).stdout
  .trim().split("\n").map((line) => JSON.parse(line));
assert.ok(cases.length > 0 && examples.length > 0 && matches.length === cases.length + examples.length);

const bytes = (text) => Buffer.from(text, "latin1");
const automatonOf = {};
const automaton = async (build) => (automatonOf[build] ??= (await ask({op: "automaton", build})).automaton);
const walk = async (input, start, build = "teaching") => (await ask({op: "walk", input, start, build})).walk;

// A walk as the tables say it must go: from the start state, each step the
// transition of its byte's class (a NUL read as the stand-in byte), its
// accept the state's; the stop where there is no transition or the input
// ends; the last accepting step the match.
async function checkWalk(what, input, w, build = "teaching") {
  const a = await automaton(build);
  const classOf = (byte) => a.classes.findIndex((ranges) => ranges.some(([lo, hi]) => lo <= byte && byte <= hi));
  assert.equal(w.states.length, w.count, `${what}: states`);
  assert.equal(w.steps.length + w.folded, w.count, `${what}: steps`);
  let state = a.start, last = null;
  for (let i = 0; i < w.count; i++) {
    const offset = w.start + i, byte = input[offset], c = classOf(byte === 0 ? 1 : byte);
    state = a.next[state][c];
    assert.ok(state > 0 && w.states[i] === state, `${what}: the state after byte ${offset}`);
    if (a.accept[state]) last = {state, offset: offset + 1, rank: a.accept[state], step: i};
  }
  for (const s of w.steps) {
    const i = s.offset - w.start;
    assert.deepEqual(s, {offset: s.offset, byte: input[s.offset], class: classOf(s.standIn ? 1 : s.byte),
                         state: w.states[i], accept: a.accept[w.states[i]], standIn: input[s.offset] === 0},
                     `${what}: step ${i}`);
  }
  const stop = w.start + w.count;
  assert.equal(w.stop.offset, stop, `${what}: stop`);
  assert.equal(w.stop.reason, stop === input.length ? "end" : "jam", `${what}: why it stopped`);
  if (w.stop.reason === "jam") {
    const c = classOf(input[stop] === 0 ? 1 : input[stop]);
    assert.ok(a.next[state][c] <= 0 && w.stop.class === c && w.stop.byte === input[stop], `${what}: the jam`);
  }
  assert.equal(w.stop.state, state, `${what}: the state at the stop`);
  assert.deepEqual(w.last, last, `${what}: the last accepting state`);
  assert.deepEqual([w.length, w.rank, w.backup], [last.offset - w.start, last.rank, stop - last.offset],
                   `${what}: the match`);
}

test("the module narrates every case and example as the native program does", async () => {
  for (const c of [...cases, ...examples]) {
    const {output} = await ask({op: "narrate", input: c.input});
    assert.ok(Buffer.from(output).equals(native(c.input)), `${c.name}: the narration`);
  }
});

// The worker hands each message to the module of its operation: each
// answer has that operation's fields, and an operation or a build that the
// worker does not have is refused.
test("the worker answers each operation with its fields, and refuses others", async () => {
  const input = bytes("HAI 12\n");
  const answers = [
    [{op: "ping"}, ["id"]],
    [{op: "narrate", input}, ["id", "output", "tokens"]],
    [{op: "tokens", input}, ["id", "output", "tokens"]],
    [{op: "explain", input, start: 0}, ["explanation", "id"]],
    [{op: "automaton"}, ["automaton", "id"]],
    [{op: "walk", input, start: 0}, ["id", "walk"]],
    [{op: "textbook", input}, ["id", "textbook"]],
    [{op: "compare", input}, ["id", "textbook"]],
  ];
  for (const [message, fields] of answers) assert.deepEqual(Object.keys(await ask(message)).sort(), fields, message.op);
  // Tokens for "tokens" alone: HAI, the blank, 12 and the line feed.
  assert.equal((await ask({op: "narrate", input})).tokens, null);
  const {tokens} = await ask({op: "tokens", input});
  assert.deepEqual(Array.from({length: tokens.length / 8}, (_, i) => tokens[8 * i]), [0, 3, 4, 6]);
  await assert.rejects(ask({op: "scan", input}), {message: 'lolex: no operation "scan"'});
  await assert.rejects(ask({op: "walk", input, start: 0, build: "plain"}), {message: 'lolex: no build "plain"'});
});

test("the automaton: its states, byte classes, transitions and accepting states", async () => {
  const a = await automaton("teaching");
  assert.equal(a.start, 1);
  assert.equal(a.next.length, a.states + 1);
  assert.equal(a.accept.length, a.states + 1);
  // The classes share out the 256 bytes, each byte in one class.
  const seen = new Array(256).fill(0);
  for (const ranges of a.classes) for (const [lo, hi] of ranges) for (let b = lo; b <= hi; b++) seen[b]++;
  assert.deepEqual(seen, new Array(256).fill(1));
  for (const row of a.next) assert.equal(row.length, a.classes.length);
  // Every rule of the table is accepted somewhere, and nothing else.
  assert.deepEqual([...new Set(a.accept)].sort((x, y) => x - y), Array.from({length: RANKS + 1}, (_, r) => r));
  // flex -Cfe on the rules: 203 states (row 0 unused) and 37 classes
  // besides class 0, NUL, which flex keeps for the end of its buffer.
  assert.deepEqual([a.states, a.classes.length, a.classes[0]], [203, 38, [[0, 0]]]);
});

test("the walk finds the teaching table's winner at every match start of the cases and examples", async () => {
  let checked = 0;
  for (const m of matches) {
    const input = Buffer.from(m.input, "hex");
    for (const [start, length, rank] of m.tokens) {
      const w = await walk(input, start);
      const e = (await ask({op: "explain", input, start})).explanation;
      const what = `${m.name}: the match at ${start}`;
      assert.deepEqual([w.length, w.rank], [length, rank], `${what}: against the reference`);
      assert.equal(w.rank, e.rank, `${what}: against explain's winner`);
      assert.equal(w.length, e.candidates.find((c) => c.rank === e.rank).length, `${what}: explain's length`);
      if (w.folded === 0) await checkWalk(what, input, w);
      checked++;
    }
  }
  assert.ok(checked > 1000, `${checked} matches`);
});

test("the walk's fields for known matches", async () => {
  // [input, start, length, rank, stop, reason, backup, {step: accept} for some steps]
  const known = [
    ["IM IN YR x", 0, 8, phrase("IM IN YR"), 8, "jam", 0, {1: WORD, 2: 0, 4: 0, 7: phrase("IM IN YR")}],  // the space after YR has no transition
    ["SUM O1", 0, 3, WORD, 5, "jam", 2, {2: WORD, 3: 0, 4: 0}],               // cut short: back to SUM
    ["OMGWTF", 0, 6, phrase("OMGWTF"), 6, "end", 0, {2: phrase("OMG"), 3: WORD, 5: phrase("OMGWTF")}],
    ["OBTW hi\nthere", 0, 4, WORD, 13, "end", 9, {3: WORD, 4: 0, 12: 0}],     // never closed: back to the word
    ["OBTW a\0b\nTLDR\nc", 0, 14, BLOCK_COMMENT, 14, "jam", 0, {6: 0, 13: BLOCK_COMMENT}],  // a NUL inside a comment
    ["x SUM OF y", 2, 6, phrase("SUM OF"), 8, "jam", 0, {5: phrase("SUM OF")}],
    ["exit", 0, 4, EXIT, 4, "end", 0, {3: EXIT}],
    ["\0", 0, 1, COPY, 1, "end", 0, {0: COPY}],
  ];
  for (const [text, start, length, rank, stop, reason, backup, accepts] of known) {
    const input = bytes(text), w = await walk(input, start), what = JSON.stringify(text);
    assert.deepEqual([w.length, w.rank, w.stop.offset, w.stop.reason, w.backup, w.folded],
                     [length, rank, stop, reason, backup, 0], what);
    for (const [i, accept] of Object.entries(accepts)) assert.equal(w.steps[i].accept, accept, `${what}: step ${i}`);
    assert.deepEqual(w.steps.filter((s) => s.standIn).map((s) => s.offset), [...text.matchAll(/\0/g)].map((m) => m.index),
                     `${what}: the NULs read as the stand-in`);
    await checkWalk(what, input, w);
  }
  for (const start of [-1, 3, 4, 1.5, "1"]) assert.equal(await walk(bytes("HAI"), start), null, `HAI at ${start}`);
});

test("a long walk gives its first and last steps, and every state", async () => {
  const MiB = 1 << 20;
  for (const [name, input, length, rank, backup] of [
    ["a word", Buffer.alloc(MiB, "a"), MiB, WORD, 0],
    ["a comment", Buffer.concat([bytes("OBTW\n"), Buffer.alloc(MiB, "x\n"), bytes("TLDR\n")]), MiB + 10, BLOCK_COMMENT, 0],
    ["an OBTW never closed", Buffer.concat([bytes("OBTW "), Buffer.alloc(MiB, "\0")]), 4, WORD, MiB + 1],
  ]) {
    const w = await walk(input, 0);
    assert.deepEqual([w.length, w.rank, w.backup, w.steps.length, w.folded, w.foldedAfter],
                     [length, rank, backup, 512, w.count - 512, 255], name);
    assert.deepEqual(w.steps.map((s) => s.offset), [...Array(256).keys(), ...Array.from({length: 256}, (_, i) => w.count - 256 + i)],
                     `${name}: the steps given`);
    await checkWalk(name, input, w);
  }
});

// Inputs where the textbook build narrates otherwise than lolex, or the
// same: [input, where the first difference begins, the first byte of the
// narrations that differs, its kind, the textbook's match there, lolex's].
const PROMPT = 15;
const differences = [
  ["HAI OBTW a\nTLDR\nb\nTLDR\nc\n", 4, PROMPT + 15 + 23 + 12, "match", [19, BLOCK_COMMENT], [12, BLOCK_COMMENT]],
  ["HAI BTW a\0b\nOBTW\0\nTLDR\n", 4, PROMPT + 15 + 21 + 5, "report", [8, LINE_COMMENT], [8, LINE_COMMENT]],
  ["OBTW \0\nTLDR\n", 0, PROMPT + 23 + 5, "report", [12, BLOCK_COMMENT], [12, BLOCK_COMMENT]],
  ["I HAS A\0 OBTW x\nHAI\n", -1],
  ["", -1],
];
const differing = differences.map(([text]) => text);

test("the textbook build narrates as the native one on the cases, the examples and where it differs from lolex",
     async () => {
  for (const c of [...cases, ...examples, ...differing.map((text) => ({name: JSON.stringify(text), input: bytes(text)}))]) {
    const t = (await ask({op: "textbook", input: c.input})).textbook;
    assert.equal(t.stopped, null, `${c.name}: stopped`);
    assert.ok(Buffer.from(t.output).equals(nativeTextbook(c.input)), `${c.name}: the textbook narration`);
    // Its matches run on from each other, each found by a walk of the
    // textbook build's automaton.
    let at = 0;
    for (let i = 0; i < t.matches.length; i += 4) {
      const [start, length, rank] = t.matches.subarray(i, i + 4);
      assert.equal(start, at, `${c.name}: match ${i / 4}`);
      const w = await walk(c.input, start, "textbook");
      assert.deepEqual([w.length, w.rank], [length, rank], `${c.name}: the textbook's walk at ${start}`);
      at += length;
    }
    const exit = t.matches.length && t.matches.at(-2) === EXIT;  // the textbook build ranks its rules as lolex does
    assert.ok(exit || at === c.input.length, `${c.name}: the matches cover the input`);
  }
  const [twoTerminators] = differing;
  const w = await walk(bytes(twoTerminators), 4, "textbook");
  assert.deepEqual([w.length, w.rank], [twoTerminators.lastIndexOf("TLDR\n") + 5 - 4, BLOCK_COMMENT],
                   "to the last terminator");
  await checkWalk("the textbook's comment", bytes(twoTerminators), w, "textbook");
});

test("the textbook build beside lolex: where they first differ, and both walks there", async () => {
  for (const [text, offset, output, kind, textbookMatch, lolexMatch] of differences) {
    const input = bytes(text), what = JSON.stringify(text);
    const t = (await ask({op: "compare", input})).textbook;
    assert.ok(Buffer.from(t.lolex).equals(native(input)), `${what}: lolex's narration`);
    assert.ok(Buffer.from(t.output).equals(nativeTextbook(input)), `${what}: the textbook's narration`);
    if (offset < 0) {
      assert.equal(t.difference, null, what);
      assert.ok(Buffer.from(t.lolex).equals(Buffer.from(t.output)), `${what}: the same narration`);
      continue;
    }
    const d = t.difference;
    assert.deepEqual([d.offset, d.output, d.kind, [d.textbook.length, d.textbook.rank]],
                     [offset, output, kind, textbookMatch], what);
    assert.ok(t.lolex[output] !== t.output[output] &&
              Buffer.from(t.lolex).subarray(0, output).equals(Buffer.from(t.output).subarray(0, output)),
              `${what}: the narrations agree before byte ${output}`);
    assert.deepEqual([d.walks.lolex.length, d.walks.lolex.rank], lolexMatch, `${what}: lolex's walk`);
    assert.deepEqual([d.walks.textbook.length, d.walks.textbook.rank], textbookMatch, `${what}: the textbook's walk`);
    assert.equal(d.walks.lolex.start, offset);
  }
  // Where the textbook stops at its bound, as far as it got.
  const unclosed = bytes("OBTW x\n".repeat(2000));
  const t = (await ask({op: "compare", input: unclosed, limit: 1e6})).textbook;
  assert.ok(t.stopped && t.difference === null, "an opener never closed: no difference as far as it got");
});

test("the textbook build stops at its bound and says how far it got", async () => {
  const input = bytes("OBTW x\n".repeat(2000));  // each opener reads to the end
  const whole = nativeTextbook(input);
  const t = (await ask({op: "textbook", input})).textbook;
  assert.equal(t.stopped, null);
  assert.ok(Buffer.from(t.output).equals(whole));
  for (const limit of [0, 100, Math.floor(t.examined / 2), t.examined - 1]) {
    const s = (await ask({op: "textbook", input, limit})).textbook;
    assert.ok(s.stopped && s.stopped.error === "" && s.examined === limit + 1, `limit ${limit}: stopped`);
    const taken = s.matches.length ? s.matches.at(-4) + s.matches.at(-3) : 0;
    assert.equal(s.stopped.offset, taken, `limit ${limit}: where it stood`);
    assert.ok(whole.subarray(0, s.output.length).equals(Buffer.from(s.output)), `limit ${limit}: a beginning`);
  }
  const again = (await ask({op: "textbook", input, limit: t.examined})).textbook;
  assert.equal(again.stopped, null, "a bound of as many bytes as it examines");
  for (const limit of [-1, 0.5, NaN, "9", 2 ** 60]) {
    await assert.rejects(ask({op: "textbook", input, limit}), /the limit must be a number of bytes/, `limit ${limit}`);
  }
});

const COPY_KIND = KINDS.indexOf("copied byte");

// At the limits of the page, what the worker hands over: 67,108,863 tokens
// (the most, in two parts: one buffer of a message carries a little less
// than 2 GiB in Chromium) and 2^25 matches of the textbook build (the
// most that it keeps), with one more of each refused or stopped in words.
// Large inputs: some seconds and 2.5 GB of memory.
test("at the page's limits: the most tokens in parts, the textbook build's matches", async () => {
  const dots = Buffer.alloc(2 ** 26 - 1, ".");
  const r = await ask({op: "tokens", input: dots});
  const parts = [r.tokens, ...(r.moreTokens || [])];
  assert.ok(parts.every((p) => p.byteLength <= 2 ** 31 - 2 ** 21), "each part fits in a message");
  const all = joined(r.tokens, r.moreTokens);
  assert.equal(all.length, 8 * dots.length, "every token, once");
  assert.deepEqual(Array.from(all.subarray(-8, -3)), [dots.length - 1, 1, COPY_KIND, 15 + dots.length - 1, 1],
                   "the last token: its byte and its report");
  assert.deepEqual((await ask({op: "tokens", input: Buffer.alloc(2 ** 26, ".")})).tooLarge, {tokens: 2 ** 26});
  for (const [size, stopped] of [[2 ** 25, null], [2 ** 25 + 1, {offset: 2 ** 25, error: "", limit: {matches: 2 ** 25}}]]) {
    const input = Buffer.from("a ".repeat(2 ** 24 + 1).slice(0, size));
    const t = (await ask({op: "textbook", input})).textbook;
    assert.equal(t.matches.length, 4 * 2 ** 25, `${size} bytes of a: its matches`);
    const {examined, ...where} = t.stopped || {};
    assert.deepEqual(t.stopped && where, stopped, `${size} bytes of a: where it stopped`);
    assert.equal(t.output.length, 15 + 2 ** 24 * 17, `${size} bytes of a: its narration`);
  }
});
