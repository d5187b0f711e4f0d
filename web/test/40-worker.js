// SPDX-License-Identifier: MIT
// The scanner's worker: one that stops (ended, or an error in it) is
// replaced, the page says so and shows the program's narration again, and
// the calls that it left unanswered reject; programs of tens of MiB get
// their narration and tokens; beyond what the page can hold, a message
// names the limit and the native program.
"use strict";
const assert = require("node:assert/strict");

// Bounds that only end a hang: a new worker answers a stopped one's calls
// within the page's own bound (30 s and more).
const HANG = 5 * 60 * 1000;
const MIB = 2 ** 20;

// ---- At the edges of the page's limits, in every engine ----
// The largest program (64 MiB), the longest narration (512 MiB less 24
// bytes: 31,580,639 one-letter words and 10 dots) and the most tokens
// (67,108,863 dots) are narrated whole; a byte more of each is refused,
// the limit named. `a ` narrates as 17 bytes, a dot as itself, after the
// 15 of the prompt line. Each program is made in the page: a unit
// repeated to `size` bytes, then `tail`.
const WORDS = 31580639;
const EDGES = [
  ["64 MiB, one word", {unit: "a", size: 64 * MIB, tail: ""}, {narration: 15 + 16 + 64 * MIB, matches: 1}],
  ["64 MiB and one byte", {unit: "a", size: 64 * MIB + 1, tail: ""},
   /^lolex stopped: This program is 64 MiB: the page scans programs of up to 64 MiB\./],
  ["a narration of 512 MiB less 24 bytes", {unit: "a ", size: 2 * WORDS + 10, tail: ".".repeat(10)},
   {narration: 2 ** 29 - 24, matches: 2 * WORDS + 10}],
  ["a narration of 512 MiB less 23 bytes", {unit: "a ", size: 2 * WORDS + 11, tail: ".".repeat(11)},
   /^lolex stopped: This program's narration is 512 MiB: the page shows a narration of less than 512 MiB\./],
  ["67,108,863 dots", {unit: ".", size: 64 * MIB - 1, tail: ""}, {narration: 15 + 64 * MIB - 1, matches: 64 * MIB - 1}],
  ["67,108,864 dots", {unit: ".", size: 64 * MIB, tail: ""},
   /^lolex stopped: This program has 67,108,864 tokens: the page holds at most 67,108,863\./],
];

async function edges({page, native, count}) {
  const selector = '#messages [data-key="scan"]';
  for (const [what, program, expected] of EDGES) {
    const before = await page.evaluate(() => document.body.dataset.scanned);
    await page.evaluate(({unit, size, tail}) => {
      const bytes = new Uint8Array(size), body = size - tail.length;
      for (let i = 0; i < unit.length; i++) bytes[i] = unit.charCodeAt(i);
      for (let filled = unit.length; filled < body; filled *= 2) bytes.copyWithin(filled, 0, Math.min(filled, body - filled));
      for (let i = 0; i < tail.length; i++) bytes[body + i] = tail.charCodeAt(i);
      window.lolex.load(bytes);
    }, program);
    await page.waitForFunction((v) => document.body.dataset.scanned !== v, {timeout: HANG, polling: 100}, before);
    const r = await page.evaluate((sel) => {
      const shown = window.lolex.narration();
      const counts = [...document.querySelectorAll("#rules tr[data-rank] .count")].map((c) => Number(c.textContent));
      return {message: document.querySelector(sel)?.firstChild.textContent || "", narration: shown.length,
              matches: counts.reduce((a, b) => a + b, 0), tail: Array.from(shown.subarray(Math.max(0, shown.length - 40)))};
    }, selector);
    if (expected instanceof RegExp) {
      assert.match(r.message, expected, `${what}: the message`);
      assert.deepEqual([r.narration, r.matches], [0, 0], `${what}: no narration and no tokens shown`);
    } else {
      assert.equal(r.message, "", `${what}: no message`);
      assert.deepEqual([r.narration, r.matches], [expected.narration, expected.matches], `${what}: narration and matches`);
      const small = Buffer.from(program.unit.repeat(40) + program.tail, "latin1");
      assert.deepEqual(Buffer.from(r.tail), native(small).output.subarray(-r.tail.length), `${what}: its last bytes`);
    }
    // The next program is put in once the page no longer holds this one.
    const small = await page.evaluate(() => document.body.dataset.scanned);
    await page.evaluate(() => window.lolex.load(new TextEncoder().encode("HAI")));
    await page.waitForFunction((v) => document.body.dataset.scanned !== v, {timeout: HANG, polling: 100}, small);
    count("programs at the edges of the page's limits");
  }
}

module.exports = async (t) => {
  await edges(t);
  const {page, ranks: {BLANK, WORD}} = t;
  const message = (key) => page.evaluate((k) => document.querySelector(`#messages [data-key="${k}"]`)?.textContent || "", key);
  const dismiss = (key) => page.evaluate((k) => document.querySelector(`#messages [data-key="${k}"] button`)?.click(), key);

  // ---- A worker that stops is replaced ----
  const program = Buffer.from("HAI 1.2\nI HAS A x ITZ 5\nVISIBLE x\r\n\0\xff exit more", "latin1");
  // Each way of stopping, and whether the call is asked before it (a
  // worker that has ended takes a call that it can never answer; an error
  // leaves unanswered the calls it was asked before).
  const stops = [
    ["ended", false, () => window.lolex.worker().terminate()],
    ["an error in it", true,
     () => window.lolex.worker().dispatchEvent(new ErrorEvent("error", {message: "a test's error"}))],
  ];
  for (const [how, askFirst, stop] of stops) {
    await t.load(program);
    await t.waitForPane(t.native(program).output);
    // The call settles, rejected, and the program is scanned again by the
    // new worker.
    const before = await t.ready();
    await page.evaluate((stop, askFirst) => {
      window.stoppedWorker = window.lolex.worker();
      const ask = () => window.lolex.narrate(new TextEncoder().encode("HAI"))
        .then(() => "resolved", (e) => `${e instanceof Error} ${e.message}`);
      if (askFirst) window.unanswered = ask();
      (0, eval)(`(${stop})`)();
      if (!askFirst) window.unanswered = ask();
    }, stop.toString(), askFirst);
    assert.match(await page.evaluate(() => window.unanswered), /^true lolex: the scanner stopped before it answered/,
                 `${how}: a call that the stopped worker left`);
    await page.waitForFunction(() => document.querySelector('#messages [data-key="worker"]'), {timeout: HANG});
    assert.match(await message("worker"), /^The scanner stopped \(.+\) and was started again\./, `${how}: the message`);
    assert.ok(await page.evaluate(() => window.lolex.worker() !== window.stoppedWorker), `${how}: a new worker`);
    await page.waitForFunction((v) => document.body.dataset.scanned !== v, {timeout: HANG}, before);
    await t.waitForPane(t.native(program).output);
    const again = await t.scan(program);
    assert.ok(again.output.equals(t.native(program).output), `${how}: the new worker narrates`);
    t.checkTokens(`${how}: the new worker`, program, again.output, again.tokens);
    await dismiss("worker");
    t.count("stopped workers replaced");
  }

  // ---- Large programs ----
  // 24 MiB of `a `: a word and a blank each, in the page and from lolex.tokens.
  const pairs = 12 * MIB;
  const narration = t.native(Buffer.from("a ")).output.length - 15;  // a word's report
  const got = await page.evaluate(async (pairs) => {
    const bytes = new Uint8Array(2 * pairs);
    for (let i = 0; i < bytes.length; i += 2) { bytes[i] = 0x61; bytes[i + 1] = 0x20; }
    const before = document.body.dataset.scanned;
    window.lolex.load(bytes);
    await new Promise((resolve) => {
      const seen = new MutationObserver(() => { if (document.body.dataset.scanned !== before) { seen.disconnect(); resolve(); } });
      seen.observe(document.body, {attributes: true, attributeFilter: ["data-scanned"]});
    });
    const shown = window.lolex.narration();
    const counts = Object.fromEntries([...document.querySelectorAll("#rules tr[data-rank]")]
      .map((row) => [row.dataset.rank, Number(row.querySelector(".count").textContent)]).filter(([, n]) => n));
    let tokens = await window.lolex.tokens(bytes);
    const wrong = tokens.findIndex((tk, i) => tk.start !== i || tk.length !== 1 ||
      tk.kind !== (i % 2 ? "dropped blank" : "word"));
    const result = {count: tokens.length, wrong, last: tokens[tokens.length - 1], narration: shown.length,
                    message: document.getElementById("messages").textContent, counts,
                    tail: Array.from(shown.subarray(shown.length - 40))};
    tokens = null;
    window.lolex.load(new TextEncoder().encode("HAI"));
    return result;
  }, pairs);
  assert.equal(got.count, 2 * pairs, "24 MiB of `a `: two tokens for each pair");
  assert.equal(got.wrong, -1, "24 MiB of `a `: a word, then a blank, each a byte");
  assert.deepEqual(got.last, {start: 2 * pairs - 1, length: 1, kind: "dropped blank", rule: "dropped blank",
                              report: {start: 15 + pairs * narration, length: 0},
                              match: {start: 2 * pairs - 2, length: 2, matched: 2}}, "24 MiB of `a `: the last token");
  assert.equal(got.narration, 15 + pairs * narration, "24 MiB of `a `: the narration pane's length");
  assert.deepEqual(Buffer.from(got.tail), t.native(Buffer.from("a a a ")).output.subarray(-40), "its last bytes");
  assert.deepEqual(got.counts, {[BLANK]: pairs, [WORD]: pairs}, "24 MiB of `a `: the rule table's counts");
  assert.doesNotMatch(got.message, /Abort/, "24 MiB of `a `: no message of an abort");
  t.count("large program checks");

  // Beyond what the page can hold: the limit and the native program named,
  // and no narration of another program shown, the textbook build's
  // included: with the comparison on, HAI is compared first, and each
  // program refused then says that it cannot be compared, and why.
  const tbPane = () => page.evaluate(() => ({
    state: document.getElementById("textbook-pane").dataset.state, kind: document.getElementById("textbook-pane").dataset.kind,
    says: document.getElementById("textbook-says").textContent,
    narration: document.querySelector("#textbook-view .cm-content").textContent}));
  const compared = (kind) => page.waitForFunction((k) => document.getElementById("textbook-pane").dataset.state === "done" &&
    document.getElementById("textbook-pane").dataset.kind === k, {timeout: HANG, polling: 50}, kind)
    .catch(async (e) => assert.fail(`the comparison, not ${kind}: ${JSON.stringify(await tbPane())} (${e.message})`));
  // (the switch is in the automaton's section, not shown here; the comparison is on all the same)
  const compareSwitch = () => page.$eval("#textbook", (e) => e.click());
  await t.load(Buffer.from("HAI"));
  await compareSwitch();
  await compared("same");
  assert.notEqual((await tbPane()).narration, "", "HAI: the textbook build's narration shown");
  const beyond = [
    ["64 MiB and one byte", 64 * MIB + 1, "a", /^lolex stopped: This program is 64 MiB: the page scans programs of up to 64 MiB\./],
    ["61 MiB of `a `", 61 * MIB, "a ",
     /^lolex stopped: This program's narration is \d+ MiB: the page shows a narration of less than 512 MiB\./],
    ["64 MiB of dots", 64 * MIB, ".", /^lolex stopped: This program has 67,108,864 tokens: the page holds at most 67,108,863\./],
  ];
  for (const [what, size, unit, said] of beyond) {
    const asked = await page.evaluate(async (size, unit) => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < unit.length; i++) bytes[i] = unit.charCodeAt(i);
      for (let filled = unit.length; filled < size; filled *= 2) bytes.copyWithin(filled, 0, Math.min(filled, size - filled));
      const asked = await window.lolex.scan(bytes).then(() => "resolved", (e) => `${e.name}: ${e.message}`);
      window.lolex.load(bytes);
      return asked;
    }, size, unit);
    // The page has refused it once its message is there (the panes are
    // emptied first); a message that never comes ends the wait.
    const selector = '#messages [data-key="scan"]';
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent, {timeout: 600000, polling: 50}, selector);
    await compared("unscanned");
    const tb = await tbPane();
    const r = await page.evaluate((sel) => {
      const shown = document.querySelector(sel).firstChild.textContent;
      const narration = window.lolex.narration().length;
      const counted = [...document.querySelectorAll("#rules tr[data-rank] .count")].some((c) => c.textContent !== "0");
      window.lolex.load(new TextEncoder().encode("HAI"));
      return {asked: "", shown, narration, counted};
    }, selector);
    r.asked = asked;
    assert.match(r.shown, said, `${what}: the message`);
    assert.match(r.shown, /The program lolex itself reads programs of any size: lolex < program\.lol$/, `${what}: the native program`);
    assert.equal(r.asked, "RangeError: " + r.shown.replace(/^lolex stopped: /, ""), `${what}: lolex.scan rejects`);
    assert.equal(r.narration, 0, `${what}: the narration pane shows nothing`);
    assert.equal(r.counted, false, `${what}: the rule table counts no tokens`);
    assert.equal(tb.says, "The textbook build's narration cannot be compared with lolex's: lolex did not narrate this " +
      "program, and the textbook build was not run on it. " + r.shown.replace(/^lolex stopped: /, ""), `${what}: the comparison`);
    assert.equal(tb.narration, "", `${what}: the textbook build's narration pane shows nothing`);
    t.count("programs beyond the page's limits");
    // HAI, scanned, takes the message back before the next program comes.
    await page.waitForFunction((sel) => !document.querySelector(sel), {timeout: 600000, polling: 50}, selector);
  }
  await t.waitForPane(t.native(Buffer.from("HAI")).output);
  assert.equal(await message("scan"), "", "a program that the page scans takes the message back");
  await compared("same");

  // The textbook build at the most matches that the page keeps of it
  // (2^25): one more, and it stops there and says so, with the narration
  // of this program so far; no word of the module's own anywhere.
  const words = 2 ** 24;
  await page.evaluate((n) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i += 2) bytes[i] = 0x61, bytes[i + 1] = 0x20;
    bytes[n - 1] = 0x61;
    window.lolex.load(bytes);
  }, 2 * words + 1);
  await compared("stopped");
  const stopped = await tbPane();
  assert.equal(stopped.says, "The textbook build stopped when it had made 33,554,432 matches, the most that the page " +
    `keeps of its matches, in the match that begins at byte ${2 * words} of the program's ${2 * words + 1} bytes; what it narrated before that is the same as lolex's narration.`, "the limit, in words");
  // (its long line drawn in part, around what is shown)
  assert.ok(/^Enter String: .*String Literals aString Literals a/.test(stopped.narration),
            `the textbook build's narration of this program so far: ${stopped.narration.slice(0, 60)}`);
  assert.doesNotMatch(await page.evaluate(() => document.body.textContent), /Abort|ASSERTIONS/, "no word of the module's");
  await t.load(Buffer.from("HAI"));
  await compared("same");
  await compareSwitch();
};
module.exports.edges = edges;
