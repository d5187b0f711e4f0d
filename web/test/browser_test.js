// SPDX-License-Identifier: MIT
// The page in headless Chromium, Firefox or WebKitGTK, against the native
// program. The main checks, in each: every case of the tests' table and
// every example narrated by window.lolex.narrate as `lolex` narrates it;
// the tokens of window.lolex.tokens cover the input once, in order, and
// their reports cover the narration in the form of their rule;
// lolex.explain lists every rule that matches as the reference model
// does; typing updates the narration pane; what is typed, pasted, dropped
// or composed goes in as its UTF-8 bytes; a link opens its bytes; both
// panes scrolled into the middle of a line of a MiB draw what shows there. In
// Chromium besides: copying gives the bytes back as text; pointing at a
// token or a report names its rule and why it won, in both panes, which
// follow each other; undo after an example or a file reaches no other
// program, undo while typing; a reload and a link keep the bytes (the
// programs kept: see 30-programs.js); files opened, dropped and saved keep their
// bytes; a 1 MiB program has its tokens; axe-core finds no accessibility
// violation in either theme; the layout at 1366 by 768 and 400 wide; the
// page makes no request to another host, opened as a file or from a
// static server; and the further checks of NN-*.js here. Takes a screenshot, and
// prints how many checks of each kind passed.
//
// node browser_test.js --site DIR (--chromium PATH | --firefox PATH |
//                      --webkit WEBKITWEBDRIVER --minibrowser PATH) --lolex PATH
//                      --cases PATH --tokens PATH --source DIR [--screenshot FILE]
"use strict";
const assert = require("node:assert/strict");
const {spawnSync} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const puppeteer = require("puppeteer-core");
const {serve} = require("./static-server.js");

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const need of ["site", "lolex", "cases", "tokens", "source"]) {
  if (!args[need]) throw new Error(`browser_test: --${need} is missing`);
}
if ([args.chromium, args.firefox, args.webkit].filter(Boolean).length !== 1)
  throw new Error("browser_test: give one of --chromium, --firefox and --webkit");
if (args.webkit && !args.minibrowser) throw new Error("browser_test: --webkit needs --minibrowser");
for (const file of [args.lolex, args.cases, args.tokens]) {
  if (!fs.existsSync(file)) throw new Error(`browser_test: ${file} is missing: build the default preset first`);
}

const PROMPT = Buffer.from("Enter String: \n");
// How long a wait for an event of the page may last: long enough that only
// a hang reaches it, on a slow or busy machine too.
const HANG = 120000;
// Polls `check` (it may be async) until it gives something true, or a
// hang's bound has passed; gives its last answer.
async function until(check) {
  let got = await check();
  for (const deadline = Date.now() + HANG; !got && Date.now() < deadline;) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    got = await check();
  }
  return got;
}
// Every error and warning that a page or one of its workers wrote to the
// console, as "type: text (where)": the page writes none, so any fails the
// test.
const logged = [];
// A new page of `where` (the browser, or a context of it) whose waits, and
// the loads that it waits for, end only at a hang's bound by default, and
// whose console and workers' consoles are heard from the start.
async function newPage(where) {
  const p = await where.newPage();
  p.setDefaultTimeout(HANG);
  p.on("console", (message) => {
    if (!["error", "warn", "warning"].includes(message.type())) return;
    const at = message.location?.()?.url;
    logged.push(`${message.type()}: ${message.text()}${at ? ` (${at})` : ""}`);
  });
  return p;
}
// The console is heard: an error and a warning written on purpose by the
// page and by a dedicated worker that it starts each reach `logged`, and
// are taken out of it again. Then nothing else was logged.
async function consoleHeard(page, count) {
  const token = `console check ${Math.random().toString(36).slice(2)}`;
  const want = ["error: the page's", "warn: the page's", "error: a worker's", "warn: a worker's"];
  await page.evaluate((token) => {
    console.error(`the page's ${token}`);
    console.warn(`the page's ${token}`);
    const source = `console.error("a worker's ${token}"); console.warn("a worker's ${token}");`;
    window.consoleCheck = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})));
  }, token);
  const heard = (w) => logged.some((l) => l.replace(/^warning:/, "warn:").startsWith(`${w} ${token}`));
  await until(async () => { await page.evaluate(() => 0); return want.every(heard); });
  assert.deepEqual(want.filter((w) => !heard(w)), [], `written to the console on purpose and not heard (${logged})`);
  await page.evaluate(() => { window.consoleCheck.terminate(); delete window.consoleCheck; });
  for (let i = logged.length; i-- > 0;) if (logged[i].includes(token)) logged.splice(i, 1);
  assert.deepEqual(logged, [], "errors and warnings on the console");
  count("console checks");
}
const native = (input) => {
  const run = spawnSync(args.lolex, [], {input, maxBuffer: 1 << 30});
  return {output: run.stdout, status: run.status};
};

// The case table, from the native test build.
const cases = spawnSync(args.cases, [], {encoding: "utf8", maxBuffer: 1 << 28}).stdout.trim().split("\n").map((line) => {
  const c = JSON.parse(line);
  return {name: c.name, input: Buffer.from(c.input, "hex"), output: Buffer.from(c.output, "hex"), status: c.status};
});
const exampleDir = path.join(args.source, "examples");
// What the reference model says of every match of the cases and the
// examples: [start, length, rank, [[rank, length], ...]] each.
const expectedTokens = spawnSync(args.tokens, [exampleDir], {encoding: "utf8", maxBuffer: 1 << 28}).stdout
  .trim().split("\n").map((line) => JSON.parse(line));
const examples = fs.readdirSync(exampleDir).filter((f) => f.endsWith(".lol")).sort()
  .map((f) => ({name: f, input: fs.readFileSync(path.join(exampleDir, f))}));

// The phrase table of the usage guide: every keyword phrase token must be
// one of its rows, and print that row's description.
const usage = fs.readFileSync(path.join(args.source, "docs", "usage.md"), "latin1");
const phraseTable = usage.slice(usage.indexOf("| phrase | description |")).split("\n\n")[0];
const phrases = new Map([...phraseTable.matchAll(/^\| `([^`]+)` \| ([^|`]+?) \|$/gm)].map((m) => [m[1], m[2]]));

// What the build wrote from the program's rule file, in its folder
// generated/ beside the page's: the rule table's phrases and its ranks.
const generated = path.join(args.site, "..", "generated");
const ruleTable = JSON.parse(fs.readFileSync(path.join(generated, "rule_table.json"), "utf8"));
// The ranks that the checks expect, by the names of the module rule-table
// (BLANK, ..., WORD, NUMBER, COPY; RANKS, how many there are), and a
// keyword phrase's, phraseRank("IM IN YR"); the numbered files have them
// as `t.ranks`.
const ranks = {
  ...Object.fromEntries(Object.entries(ruleTable.ranks).map(([kind, rank]) => [kind.toUpperCase(), rank])),
  phraseRank(text) {
    const i = ruleTable.phrases.findIndex(([p]) => p === text);
    assert.ok(i >= 0, `${JSON.stringify(text)} is no phrase of the rule table`);
    return ruleTable.ranks.first_phrase + i;
  },
};
const {BLANK, LINE_COMMENT, BLOCK_COMMENT, EXIT, WORD, COPY, RANKS, phraseRank} = ranks;
assert.equal(phrases.size, ruleTable.phrases.length, "the usage guide's phrase table");

// The kind of a token of the ranked rule of rank `rank`.
const kindOfRank = (rank) => rank === BLANK ? "dropped blank" : rank === LINE_COMMENT ? "line comment"
  : rank === BLOCK_COMMENT ? "block comment" : rank < EXIT ? "keyword phrase"
  : ["exit", "word", "number", "copied byte"][rank - EXIT];
const KNOWN_KINDS = ["dropped blank", "line comment", "block comment", "keyword phrase", "exit", "word", "number",
                     "copied byte"];
const LABELS = {"word": "String Literals ", "number": "Number Literals ",
                "line comment": "Single line comments ", "block comment": "Multiple line comments "};
const CLASS = {"word": /^[A-Za-z]+$/, "number": /^[0-9]+$/, "dropped blank": /^[ \t]+$/};

// The tokens of `input` against its narration `output`.
function checkTokens(name, input, output, tokens) {
  const where = (t) => `${name}: token ${JSON.stringify(t)}`;
  let at = 0, out = PROMPT.length;
  for (const t of tokens) {
    assert.equal(t.start, at, `${where(t)} starts where the one before ended`);
    assert.ok(t.length > 0, `${where(t)} is not empty`);
    assert.equal(t.report.start, out, `${where(t)}: its report follows the one before`);
    const text = input.subarray(t.start, t.start + t.length).toString("latin1");
    const report = output.subarray(t.report.start, t.report.start + t.report.length).toString("latin1");
    assert.equal(t.rule, t.kind, `${where(t)}: the old name of its kind`);
    switch (t.kind) {
      case "word": case "number": case "line comment": case "block comment":
        assert.equal(report, LABELS[t.kind] + text, where(t));
        if (CLASS[t.kind]) assert.match(text, CLASS[t.kind], where(t));
        break;
      case "dropped blank":
        assert.match(text, CLASS[t.kind], where(t));
        assert.equal(report, "", where(t));
        break;
      case "copied byte":
        assert.equal(report, text, where(t));
        assert.doesNotMatch(text, /[A-Za-z0-9 \t]/, where(t));
        break;
      case "keyword phrase":
        assert.equal(report, phrases.get(text), `${where(t)}: a phrase of the table and its description`);
        break;
      case "exit":
        assert.ok(text.startsWith("exit"), where(t));
        assert.equal(t.start + t.length, input.length, `${where(t)} takes the rest, which is never read`);
        assert.equal(report, "", where(t));
        break;
      default:
        assert.fail(`${where(t)}: not a rule of the rule table`);
    }
    at += t.length;
    out += t.report.length;
  }
  assert.equal(at, input.length, `${name}: the tokens cover the input`);
  assert.equal(out, output.length, `${name}: the reports cover the narration`);
}

// Inputs whose tokens are known, one for each way a match holds tokens.
const KNOWN = [
  ["HAIKU", ["word"]],
  ["HAI", ["keyword phrase"]],
  ["HAI  KU", ["keyword phrase", "dropped blank", "word"]],
  ["OMGWTF OMG", ["keyword phrase", "dropped blank", "keyword phrase"]],
  ["I HAS A x", ["keyword phrase", "dropped blank", "word"]],
  ["I HAS B", ["word", "dropped blank", "word", "dropped blank", "word"]],
  ["12\n\t x", ["number", "copied byte", "dropped blank", "word"]],
  ["12 3", ["number", "dropped blank", "number"]],
  ["(.,;)\n y", ["copied byte", "copied byte", "copied byte", "copied byte", "copied byte", "copied byte",
                 "dropped blank", "word"]],
  ["a\r b", ["word", "copied byte", "dropped blank", "word"]],
  ["BTW x\nOBTW\nTLDR\n", ["line comment", "block comment"]],
  ["BTW x", ["word", "dropped blank", "word"]],
  ["OBTW x", ["word", "dropped blank", "word"]],
  ["a exit b", ["word", "dropped blank", "exit"]],
  ["\0\x80\xff", ["copied byte", "copied byte", "copied byte"]],
];

// ---- The main checks, in every engine ----
// Each is a function of `t`, a page open on the site with its helpers
// (pageHelpers), `count` and `compose` (an input method's composition, where
// the engine has one, or null).

const editorContent = "#drop .cm-content";

// A page's helpers. Text is pasted by a paste event that carries it
// (`clipboard` "events": Chromium), or through the browser's own clipboard,
// copied and pasted with the keys ("keys": Firefox, whose paste events made
// by a script carry no data).
function pageHelpers(browser, page, clipboard = "events") {
  // The bytes in the editor of page `p`.
  const inputOf = async (p) => Buffer.from(await p.evaluate(() => Array.from(window.lolex.input())));
  const scan = async (input) => {
    const r = await page.evaluate(async (hex) => {
      const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
      const [output, tokens] = await Promise.all([window.lolex.narrate(bytes), window.lolex.tokens(bytes)]);
      return {output: Array.from(output), tokens};
    }, input.toString("hex"));
    return {output: Buffer.from(r.output), tokens: r.tokens};
  };

  // The narration pane shows exactly these bytes.
  const waitForPane = async (bytes) => {
    await page.evaluate((b64) => { window.wantedPane = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)); },
                        Buffer.from(bytes).toString("base64"));
    await page.waitForFunction(() => {
      const shown = window.lolex.narration(), want = window.wantedPane;
      return shown.length === want.length && shown.every((b, i) => b === want[i]);
    }, {timeout: HANG, polling: 50})
      .catch(async () => assert.fail(`the narration pane shows ${JSON.stringify(Buffer.from(
        await page.evaluate(() => Array.from(window.lolex.narration().subarray(0, 200)))).toString("latin1"))}`));
  };
  const inEditor = () => inputOf(page);
  const ready = () => page.evaluate(() => document.body.dataset.scanned);
  const load = async (bytes) => {
    const before = await ready();
    await page.evaluate((b) => window.lolex.load(Uint8Array.from(b)), [...bytes]);
    await page.waitForFunction((v) => document.body.dataset.scanned !== v, {timeout: HANG}, before);
  };
  const clear = async () => {
    await page.focus(editorContent);
    await page.keyboard.down("Control"); await page.keyboard.press("a"); await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => window.lolex.input().length === 0);
  };
  // Text handed to the editor as a paste or a drop from elsewhere.
  const hand = async (how, text) => {
    if (how === "paste" && clipboard === "keys") {
      await page.evaluate((text) => addEventListener("copy", (e) => {
        e.clipboardData.setData("text/plain", text);
        e.preventDefault();
        e.stopImmediatePropagation();
      }, {capture: true, once: true}), text);
      for (const key of ["c", "v"]) {
        await page.keyboard.down("Control"); await page.keyboard.press(key); await page.keyboard.up("Control");
      }
      return;
    }
    await page.evaluate((how, text) => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      const content = document.querySelector("#drop .cm-content");
      if (how === "paste") {
        content.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data, bubbles: true, cancelable: true}));
      } else {
        const box = content.getBoundingClientRect();
        content.dispatchEvent(new DragEvent("drop", {dataTransfer: data, bubbles: true, cancelable: true,
                                                     clientX: box.left + 4, clientY: box.top + 4}));
      }
    }, how, text);
  };
  // A new page of `where` (the browser, or a context of it) at `url`, once its panes show a scan.
  const openPage = async (url, where = browser) => {
    const p = await newPage(where);
    await p.goto(url);
    await p.waitForSelector("body[data-scanned]");
    return p;
  };
  return {browser, page, clipboard, inputOf, scan, waitForPane, inEditor, ready, load, clear, hand, openPage};
}

// The programs that the checks type, and one of every byte value.
const typed = "HAIKU HAI\nI HAS A x ITZ 5\n";
const every = Buffer.concat([Buffer.from("HAI\r\n\tBTW all bytes\n"), Buffer.from([...Array(256).keys()])]);

const mainChecks = {
  async narration({scan, count}) {
    // Every case and every example, as the native program narrates it.
    for (const c of [...cases, ...examples]) {
      const expected = native(c.input);
      assert.equal(expected.status, 0, `${c.name}: native status`);
      if (c.output) assert.deepEqual(expected.output, Buffer.concat([PROMPT, c.output]), `${c.name}: native vs table`);
      const got = await scan(c.input);
      assert.ok(got.output.equals(expected.output), `${c.name}: lolex.narrate differs from the native program`);
      count(c.output ? "cases narrated as natively" : "examples narrated as natively");
      checkTokens(c.name, c.input, got.output, got.tokens);
      count("inputs whose tokens cover input and narration");
      count("tokens checked", got.tokens.length);
    }
    for (const [text, kinds] of KNOWN) {
      const input = Buffer.from(text, "latin1");
      const got = await scan(input);
      assert.ok(got.output.equals(native(input).output), `${JSON.stringify(text)}: narration`);
      checkTokens(JSON.stringify(text), input, got.output, got.tokens);
      assert.deepEqual(got.tokens.map((t) => t.kind), kinds, `${JSON.stringify(text)}: the kinds of its tokens`);
      count("inputs with known token rules");
    }
  },

  async explained({page, count}) {
    // ---- Every rule that matches: lolex.explain against the reference ----
    // For each match of the reference's scan, explain() at its first and
    // its last byte gives the same token, its winner and every rule that
    // matches there with its length; the winner is the rule of the page's
    // token that holds it (the teaching table's flex build against the
    // program's scanner); after `exit`, null.
    for (const e of expectedTokens) {
      const input = Buffer.from(e.input, "hex");
      const got = await page.evaluate(async (hex, starts) => {
        const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
        const tokens = await window.lolex.tokens(bytes);
        const ask = (offset) => window.lolex.explain(bytes, offset);
        const answers = [];
        for (const [start, length] of starts) answers.push([await ask(start), await ask(start + length - 1)]);
        const last = starts[starts.length - 1];
        const after = last && last[1] === 4 && last[0] + 4 < bytes.length ? await ask(last[0] + 4) : undefined;
        return {tokens, answers, after, past: await ask(bytes.length)};
      }, e.input, e.tokens.map(([start, length]) => [start, length]));
      e.tokens.forEach(([start, length, rank, candidates], i) => {
        const where = `${e.name}: the match at ${start}`;
        const [first, last] = got.answers[i];
        const expected = {start, length, rank, candidates: candidates.map(([r, l]) => ({rank: r, length: l}))};
        assert.deepEqual({start: first.start, length: first.length, rank: first.rank, candidates: first.candidates},
                         expected, `${where}: explain`);
        assert.deepEqual(last, first, `${where}: explain at its last byte`);
        const holder = got.tokens.find((t) => t.start <= start && start < t.start + t.length);
        assert.equal(kindOfRank(first.rank), holder.kind, `${where}: the teaching table's winner is the page's rule`);
        count("matches explained as the reference model lists them");
      });
      const last = e.tokens[e.tokens.length - 1];
      if (got.after !== undefined) {
        assert.equal(last[2], EXIT, `${e.name}: only exit ends a scan early`);
        assert.equal(got.after, null, `${e.name}: after exit, no token`);
        count("bytes after exit with no token");
      }
      assert.equal(got.past, null, `${e.name}: past the end, no token`);
      count("inputs explained");
    }

    // Not a Uint8Array: refused.
    assert.equal(await page.evaluate(() => window.lolex.narrate("HAI").then(() => "ok", (e) => e.name)), "TypeError");
  },

  // Typing updates the narration pane.
  async typing({page, inEditor, waitForPane, count}) {
    await page.click("#drop .cm-content");
    await page.keyboard.down("Control"); await page.keyboard.press("a"); await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    await page.keyboard.type(typed);
    await waitForPane(native(Buffer.from(typed)).output);
    assert.deepEqual(await inEditor(), Buffer.from(typed));
    count("typing checks");
    // A character that is not a byte of its own is typed as its UTF-8 bytes,
    // shown as two marks in both panes.
    await page.keyboard.type("é");
    await waitForPane(native(Buffer.from(typed + "é")).output);
    for (const pane of ["#drop", "#narration"]) {
      assert.deepEqual(await page.$$eval(`${pane} .cm-byte`, (els) => els.map((e) => e.textContent)), ["C3", "A9"], pane);
    }
    await page.keyboard.press("Backspace"); await page.keyboard.press("Backspace");
    await waitForPane(native(Buffer.from(typed)).output);
    count("typing checks");
  },

  async pasted({page, inEditor, waitForPane, clear, hand, clipboard, compose, count}) {
    const INPUT = [  // how, what, the bytes it must give
      ["type", "č", "c48d"], ["type", "ą", "c485"], ["type", "Ā", "c480"], ["type", "ǎ", "c78e"],
      ["type", "é", "c3a9"], ["type", "😀", "f09f9880"],
      ["type", "∅", "e28885"],  // the NUL mark is a character like any other
      ["press", "Tab", "09"], ["press", "Enter", "0a"],
      ["paste", "HAI\r\nBTW x\r\nKTHXBYE\r\n", "4841490d0a4254572078 0d0a4b544858425945 0d0a"],
      ["paste", "a\rb\r", "610d620d"], ["paste", "\0", "00"], ["paste", "x\t\0\x7fč", "7809007fc48d"],
      ["drop", "ǎ\r\n", "c78e0d0a"],
      // An input method's composition, step by step, then the text it commits.
      ["compose", ["´", "é"], "c3a9"], ["compose", ["n", "ni", "你"], "e4bda0"],
    ];
    // (Firefox's clipboard drops NUL characters: pasted text there has none.)
    const can = ([how, what]) => how === "compose" ? !!compose : how !== "paste" || clipboard === "events" || !what.includes("\0");
    for (const [how, what, hex] of INPUT.filter(can)) {
      await clear();
      if (how === "type") await page.keyboard.type(what);
      else if (how === "press") await page.keyboard.press(what);
      else if (how === "compose") await compose(what);
      else await hand(how, what);
      const want = Buffer.from(hex.replace(/ /g, ""), "hex");
      await page.waitForFunction((n) => window.lolex.input().length === n, {timeout: HANG}, want.length)
        .catch(() => {});
      assert.deepEqual((await inEditor()).toString("hex"), want.toString("hex"), `${how} ${JSON.stringify(what)}`);
      await waitForPane(native(want).output);
      count("typed, pasted and dropped strings kept as their bytes");
    }
  },

  // A link: its address, which opens the program in the editor, `every`.
  async link({browser, page, inputOf, openPage, count}) {
    // A link: the same bytes, every byte value, in a browser that keeps nothing.
    await page.click("#link");
    await page.waitForFunction(() => /^#(name=[^&]*&)?program=/.test(location.hash));
    // Made on the page opened as a file: said to be a link that no one else
    // can open, with what to do instead (the message then dismissed).
    await page.waitForFunction(() => document.querySelector('#messages [data-key="link"]'));
    const said = await page.evaluate(() => {
      const message = document.querySelector('#messages [data-key="link"]'), text = message.firstChild.textContent;
      message.querySelector(".dismiss").click();
      return text;
    });
    assert.match(said, /^The link (is copied, and )?is in the address bar \([\d,]+ characters\), but it is the address of a file on this computer, which no one else can open\. To share the program, put the page's folder on a web server and make the link there, or save the program as a file and send that\.$/,
                 "a link made on a page opened as a file");
    const address = await page.evaluate(() => location.href);
    assert.ok(address.length < 2 * every.length + 200, `the link is compressed (${address.length} characters)`);
    const keepsNothing = await browser.createBrowserContext();
    const linked = await openPage(address, keepsNothing);
    assert.ok((await inputOf(linked)).equals(every), "the link's bytes");
    await keepsNothing.close();
    count("link checks");
    return address;
  },
};

// How many checks of each kind passed, and a line for each kind.
function counter() {
  const counts = {};
  return {count: (what, n = 1) => { counts[what] = (counts[what] || 0) + n; },
          print: () => { for (const [what, n] of Object.entries(counts)) console.log(`${what}: ${n}`); }};
}

// The page opened from its file, with the errors that it throws and the
// requests that it makes to other hosts.
async function openSite(browser) {
  const page = await newPage(browser);
  await page.setViewport({width: 1400, height: 980});
  const foreign = [];
  page.on("request", (r) => { if (!/^(file|data|blob):/.test(r.url())) foreign.push(r.url()); });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(pathToFileURL(path.join(args.site, "index.html")).href);
  await page.waitForSelector("body[data-scanned]");
  return {page, foreign, errors};
}

// The main checks alone, in `browser`, pasting by `clipboard` (as
// pageHelpers); and where the browser tells of a page's errors and its
// requests (`listens`), none.
async function mainOnly(browser, clipboard, listens) {
  const {count, print} = counter();
  try {
    const {page, foreign, errors} = await openSite(browser);
    const t = {...pageHelpers(browser, page, clipboard), count, compose: null};
    await consoleHeard(page, count);
    await mainChecks.narration(t);
    await mainChecks.explained(t);
    await mainChecks.typing(t);
    await mainChecks.pasted(t);
    await t.load(every);
    await mainChecks.link(t);
    await require("./41-long-lines.js").wideLine({...t, native});
    await require("./40-worker.js").edges({...t, native});
    if (listens) {
      assert.deepEqual(errors, [], "errors on the page");
      assert.deepEqual(foreign, [], "requests to other hosts, from file://");
    }
    await page.evaluate(() => 0);  // what the page logged until now, heard
    assert.deepEqual(logged, [], "errors and warnings on the console");
  } finally {
    await browser.close();
  }
  print();
}

// Chromium: the main checks and the others, some of which need its own
// protocol (CDP): an input method's composition, downloads.
async function main() {
  const browser = await puppeteer.launch({
    executablePath: args.chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  const {count, print} = counter();
  try {
    // ---- From a file ----
    const {page, foreign, errors} = await openSite(browser);
    const t = {...pageHelpers(browser, page), count, compose: null};
    const {inputOf, scan, waitForPane, inEditor, ready, load, clear, hand, openPage} = t;
    await consoleHeard(page, count);
    await mainChecks.narration(t);
    await mainChecks.explained(t);
    await mainChecks.typing(t);

    // ---- Pointing at a token names its rule and why it won ----
    const tokenBox = async (n) => (await page.$(`#drop [data-t="${n}"]`)).boundingBox();
    const said = () => page.$eval("#token", (el) => el.textContent);
    const waitForSaid = (...parts) => page.waitForFunction(
      (parts) => parts.every((p) => document.getElementById("token").textContent.includes(p)), {timeout: HANG}, parts)
      .catch(async () => assert.fail(`the token panel says ${JSON.stringify(await said())}, not ${JSON.stringify(parts)}`));
    let box = await tokenBox(0);  // HAIKU
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await waitForSaid(`Rule ${WORD}, the word rule`, "HAIKU", `rule ${phraseRank("HAI")} "HAI": 3 bytes`,
                      "the longest match wins");
    assert.equal(await page.$eval('#narration [data-t="0"]', (el) => el.classList.contains("on")), true);
    count("pointing checks");
    box = await tokenBox(2);      // HAI
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await waitForSaid(`Rule ${phraseRank("HAI")}, the phrase HAI`, "Program started", "the rule listed first wins");
    count("pointing checks");
    // The keyboard cursor: onto "I HAS A" on the second line.
    await page.mouse.move(5, 5);
    await page.keyboard.press("ArrowUp"); await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowDown"); await page.keyboard.press("ArrowRight");
    await waitForSaid(`Rule ${phraseRank("I HAS A")}, the phrase I HAS A`, "Declare a Variable",
                      `rule ${WORD} [a-zA-Z]+: 1 byte`);
    count("pointing checks");

    // ---- What the page says of a match, and the rule table beside it ----
    // The program in the editor, the cursor on byte `offset`: the panel's
    // list of matching rules, the rule table's marks and the panel's text.
    const panel = () => page.evaluate(() => {
      const info = document.getElementById("token");
      return {
        start: Number(info.dataset.start), rank: Number(info.dataset.rank), text: info.textContent,
        listed: [...info.querySelectorAll("li[data-rank]")].map((li) => [Number(li.dataset.rank), Number(li.dataset.length)]),
        // The ranks as one reads the list: by line, then from the left.
        read: [...info.querySelectorAll("li[data-rank]")].map((li) => ({rank: Number(li.dataset.rank), box: li.getBoundingClientRect()}))
          .sort((a, b) => Math.round(a.box.top - b.box.top) || a.box.left - b.box.left).map((li) => li.rank),
        rows: [...document.querySelectorAll("#rules tr[data-rank]")].filter((r) => r.dataset.state)
          .map((r) => `${r.dataset.rank} ${r.dataset.state} ${r.querySelector(".here").textContent}`),
      };
    });
    const waitForPanel = (start) => page.waitForFunction((s) => document.getElementById("token").dataset.start === String(s),
      {timeout: HANG}, start).catch(async () => assert.fail(`the panel shows ${JSON.stringify(await panel())}, not byte ${start}`));
    const sumOf = phraseRank("SUM OF"), imInYr = phraseRank("IM IN YR");
    const SHOWN = [
      // [program, cursor, [[rank, length] matching], rule table rows, what the panel says]
      ["a b", 1, [[BLANK, 1], [COPY, 1]], [`${BLANK} won wins, 1 byte`, `${COPY} matched 1 byte`],
       [`Rule ${BLANK}, the blank rule`, `rule ${COPY} (the copied-byte rule) both match 1 byte`, "it prints nothing"]],
      [";x", 0, [[COPY, 1]], [`${COPY} won wins, 1 byte`], [`Only rule ${COPY}, the copied-byte rule, matches here`]],
      ["BTW" + "q".repeat(70) + "\n", 5, [[LINE_COMMENT, 74], [WORD, 73], [COPY, 1]],
       [`${LINE_COMMENT} won wins, 74 bytes`, `${WORD} matched 73 bytes`, `${COPY} matched 1 byte`],
       ["its 74 bytes are the longest match here (the next longest is 73 bytes)"]],
      ["OBTW " + "x".repeat(80) + " TLDR\n", 50, [[BLOCK_COMMENT, 91], [WORD, 4], [COPY, 1]],
       [`${BLOCK_COMMENT} won wins, 91 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${BLOCK_COMMENT}, the block comment rule`, "bytes 0 to 90"]],
      ["HAI OBTW", 5, [[WORD, 4], [COPY, 1]],
       [`${BLOCK_COMMENT} tried fails at 4`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${BLOCK_COMMENT}, the block comment rule, tried`, "all 4 bytes to the end of the input",
        "read on to the end of the input"]],
      ["HAI BTW", 4, [[WORD, 3], [COPY, 1]],
       [`${LINE_COMMENT} tried fails at 3`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${LINE_COMMENT}, the line comment rule, tried: it read BTW and then the input ends before a line feed comes`]],
      ["BTW a\rb\n", 0, [[WORD, 3], [COPY, 1]],
       [`${LINE_COMMENT} tried fails at 6`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`],
       ["a carriage return at byte 5 has no line feed after it"]],
      ["SUM 1", 0, [[WORD, 3], [COPY, 1]], [`${sumOf} tried fails at 4`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${sumOf}, the phrase SUM OF, was cut short: it read SUM␣, then found 1 where it needs O`]],
      ["SUM O1", 0, [[WORD, 3], [COPY, 1]], [`${sumOf} tried fails at 5`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${sumOf}, the phrase SUM OF, was cut short: it read SUM O, then found 1 where it needs F`]],
      ["exit", 2, [[EXIT, 4], [WORD, 4], [COPY, 1]], [`${EXIT} won wins, 4 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`],
       [`rule ${EXIT} stands before rule ${WORD}`, "the scan ends here"]],
      ["HAI exit more", 7, [[EXIT, 4], [WORD, 4], [COPY, 1]],
       [`${EXIT} won wins, 4 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`],
       ["bytes 4 to 7", "the 5 bytes after it get no token: the scanner looked at the first only to decide (a space) " +
        "and never scans the other 4"]],
      ["exit5", 0, [[EXIT, 4], [WORD, 4], [COPY, 1]], [`${EXIT} won wins, 4 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`],
       ["the 1 byte after it gets no token: the scanner looked at it only to decide (5)"]],
      ["IM IN YR x", 0, [[imInYr, 8], [WORD, 2], [COPY, 1]],
       [`${imInYr} won wins, 8 bytes`, `${WORD} matched 2 bytes`, `${COPY} matched 1 byte`],
       [`Rule ${imInYr}, the phrase IM IN YR (keyword phrase): IM IN YR, bytes 0 to 7`]],
      ["OBTW a\0b TLDR\nTLDR\n", 0, [[BLOCK_COMMENT, 14], [WORD, 4], [COPY, 1]],
       [`${BLOCK_COMMENT} won wins, 14 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`],
       ["ends a block comment at its first terminator", "would take the longest match, 19 bytes", "lolex prints it whole"]],
    ];
    for (const [text, offset, listed, rows, says] of SHOWN) {
      const where = `${JSON.stringify(text)} at ${offset}`;
      await load(Buffer.from(text, "latin1"));
      await page.evaluate((o) => window.lolex.moveCaret(o), offset);
      const start = (await page.evaluate((t, o) => window.lolex.explain(Uint8Array.from(t, (c) => c.charCodeAt(0)), o), text, offset)).start;
      // The panel may still show the program before at the same byte: until
      // it lists these rules and the rule table marks them.
      let got = null;
      await until(async () => {
        got = await panel();
        return got.start === start && JSON.stringify([got.listed, got.rows]) === JSON.stringify([listed, rows]);
      });
      assert.deepEqual(got.listed, listed, `${where}: the rules listed`);
      assert.deepEqual(got.rows, rows, `${where}: the rule table's marks`);
      assert.deepEqual(got.read, listed.map(([rank]) => rank), `${where}: the rules read in rank order`);
      for (const part of says) assert.ok(got.text.includes(part), `${where}: the panel says ${JSON.stringify(got.text)}, not ${part}`);
      assert.doesNotMatch(got.text, /\b1 bytes|one row|rule file/, `${where}: no word of the rule file's rows`);
      assert.doesNotMatch(got.text, /\b(\w[\w ?]*) \1\b/, `${where}: no words said twice over`);
      count("matches shown with their rules");
    }
    // After exit: no token.
    await load(Buffer.from("HAI exit more"));
    await page.evaluate(() => window.lolex.moveCaret(11));
    await waitForSaid("No token holds this byte");
    count("matches shown with their rules");
    // ... nor a step from there.
    await page.evaluate(() => document.getElementById("token").replaceChildren());
    await page.click('#stepper [data-step="caret"]');
    await waitForSaid("No token holds this byte");
    count("matches shown with their rules");

    // The match fields that the explanations rest on: the match of `exit`
    // (the word and the blank it took) and that of a phrase cut short, all
    // that the scanner matched before it gave back all but the first word.
    const MATCHES = [
      ["exit", 0, {start: 0, length: 4, matched: 4}],
      ["HAI exit more", 2, {start: 4, length: 5, matched: 5}],
      ["exit5", 0, {start: 0, length: 4, matched: 4}],
      ["I HAS B", 0, {start: 0, length: 1, matched: 6}],
      ["SUM O1", 0, {start: 0, length: 3, matched: 5}],
      ["OBTW x", 0, {start: 0, length: 4, matched: 6}],
    ];
    for (const [text, index, match] of MATCHES) {
      const tokens = (await scan(Buffer.from(text))).tokens;
      assert.deepEqual(tokens[index].match, match, `${JSON.stringify(text)}: token ${index}'s match`);
      count("match fields checked");
    }

    // ---- The rule table: its rules, counts, and choosing a rule ----
    // The rules in rank order, the phrases as the phrase table has them.
    assert.deepEqual(await page.$$eval("#rules tr[data-rank] button code", (els) => els.map((e) => e.textContent)),
      ["[ \\t]", '"BTW"[^\\r\\n]*\\r?\\n', "{block_comment}", ...[...phrases.keys()].map((p) => `"${p}"`), '"exit"',
       "[a-zA-Z]+", "[0-9]+", ".|\\n"],
      "the rule table's patterns");
    count("rule table checks");
    const counted = async (name) => {
      const example = examples.find((e) => e.name === name);
      await load(example.input);
      const counts = await page.$$eval("#rules tr[data-rank] .count", (cells) => cells.map((c) => Number(c.textContent)));
      const expected = new Array(RANKS).fill(0);
      for (const [, , rank] of expectedTokens.find((e) => e.name === name).tokens) expected[rank - 1]++;
      assert.deepEqual(counts, expected, `${name}: the tokens of each rule`);
      count("examples whose rule counts are right");
    };
    for (const example of examples) await counted(example.name);
    // Choosing the word rule puts the cursor on the next word after it.
    const loopTokens = expectedTokens.find((e) => e.name === "switch.lol").tokens;
    await load(examples.find((e) => e.name === "switch.lol").input);
    await page.evaluate(() => window.lolex.moveCaret(0));
    let after = 0;
    for (const k of [0, 1, 2]) {
      const next = loopTokens.find(([start, , rank]) => rank === WORD && start > after);
      await page.click(`#rules tr[data-rank="${WORD}"] button`);
      await waitForPanel(next[0]);
      assert.equal((await panel()).rank, WORD, `the word rule's token ${k}`);
      after = next[0];
    }
    count("rule choices");

    // ---- The scan, one match at a time ----
    // Through a whole example with F8 from the start: every match in order,
    // and then the whole narration written; back with Shift+F8; from the
    // cursor.
    const stepped = async (key, start, rank) => {
      await page.keyboard.press(key);
      await page.waitForFunction((s, r) => {
        const info = document.getElementById("token");
        return info.dataset.start === String(s) && info.dataset.rank === String(r) && info.querySelector(".step");
      }, {timeout: HANG}, start, rank).catch(async () => assert.fail(`${key}: the panel shows ${JSON.stringify(await panel())}`));
    };
    for (const name of ["loop.lol", "comments.lol"]) {
      const example = examples.find((e) => e.name === name);
      const matches = expectedTokens.find((e) => e.name === name).tokens;
      await load(example.input);
      await page.click('#stepper [data-step="start"]');
      await stepped("Tab", matches[0][0], matches[0][2]);  // the focus moves on; the step is shown
      for (const [start, , rank] of matches.slice(1)) await stepped("F8", start, rank);
      const end = await panel();
      assert.ok(end.text.includes(`Match ${matches.length} of ${matches.length}`), `${name}: the number of the last match`);
      assert.ok(end.text.includes("The scan is over"), `${name}: the end of the scan`);
      assert.equal(await page.$$eval("#narration .cm-unwritten", (els) => els.length), 0, `${name}: all of the narration written`);
      count("examples stepped through");
      for (let k = matches.length - 2; k >= matches.length - 4; k--) {
        await page.keyboard.down("Shift"); await stepped("F8", matches[k][0], matches[k][2]); await page.keyboard.up("Shift");
      }
      assert.ok(await page.$$eval("#narration .cm-unwritten", (els) => els.length > 0), `${name}: a step back unwrites`);
      count("steps back");
    }
    // From the cursor, in the middle of a block comment that never closes:
    // the bytes read are the rest of the input.
    const unclosed = Buffer.from("HAI\nOBTW x\nKTHXBYE\n");
    await load(unclosed);
    await page.evaluate(() => window.lolex.moveCaret(6));
    await page.click('#stepper [data-step="caret"]');
    await page.waitForFunction(() => document.getElementById("token").querySelector(".step"), {timeout: HANG});
    const step = await panel();
    assert.equal(step.start, 4, "from the cursor: the match that holds it");
    assert.ok(step.text.includes("Match 3 of 8, at byte 4 (line 2, column 1)"), step.text);
    assert.ok(step.text.includes("read on to the end of the input (15 bytes from here)"), step.text);
    assert.equal(await page.$$eval("#drop .cm-read", (els) => els.map((e) => e.textContent).join("")), "OBTW x\nKTHXBYE\n".replace(/\n/g, ""),
      "the bytes read, marked in the program");
    count("steps from the cursor");

    // ---- Every byte kept: typed, pasted and dropped text is its UTF-8 ----
    // An input method's composition, step by step, then the text it commits.
    const ime = await page.createCDPSession();
    const compose = async (steps) => {
      for (const text of steps) await ime.send("Input.imeSetComposition", {text, selectionStart: 1, selectionEnd: 1});
      await ime.send("Input.insertText", {text: steps[steps.length - 1]});
    };
    t.compose = compose;
    await mainChecks.pasted(t);
    // The editor's own commands keep bytes: a line copied down (Shift-Alt-ArrowDown).
    await clear();
    await page.keyboard.type("é");
    await page.waitForFunction(() => window.lolex.input().length === 2);  // in before the command
    await page.keyboard.down("Shift"); await page.keyboard.down("Alt");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.up("Alt"); await page.keyboard.up("Shift");
    await page.waitForFunction(() => window.lolex.input().length === 5, {timeout: HANG}).catch(() => {});
    assert.equal((await inEditor()).toString("hex"), "c3a90ac3a9", "a line copied down");
    count("typed, pasted and dropped strings kept as their bytes");
    // Shift-Enter is a line feed, as Enter is, whatever the line's indentation.
    await clear();
    await page.keyboard.type("\tx");
    await page.waitForFunction(() => window.lolex.input().length === 2);
    await page.keyboard.down("Shift"); await page.keyboard.press("Enter"); await page.keyboard.up("Shift");
    await page.waitForFunction(() => window.lolex.input().length >= 3, {timeout: HANG}).catch(() => {});
    assert.equal((await inEditor()).toString("hex"), "09780a", "Shift-Enter");
    count("typed, pasted and dropped strings kept as their bytes");
    // Backspace takes one byte, in an indentation too.
    await page.keyboard.type("    ");
    await page.waitForFunction(() => window.lolex.input().length === 7);
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => window.lolex.input().length === 6, {timeout: HANG}).catch(() => {});
    assert.equal((await inEditor()).toString("hex"), "09780a202020", "Backspace in an indentation");
    count("typed, pasted and dropped strings kept as their bytes");
    // One undo takes a composition back whole, and leaves bytes only.
    await clear();
    await page.keyboard.type("a");
    await new Promise((resolve) => setTimeout(resolve, 700));  // a new step of the history
    await compose(["´", "é"]);
    await page.waitForFunction(() => window.lolex.input().length === 3);
    await page.keyboard.down("Control"); await page.keyboard.press("z"); await page.keyboard.up("Control");
    await page.waitForFunction(() => window.lolex.input().length === 1);
    assert.equal((await inEditor()).toString("hex"), "61", "undo after a composition");
    count("typed, pasted and dropped strings kept as their bytes");
    // The marks, in both panes: NUL, tab, carriage return, a byte in hexadecimal.
    await clear();
    await hand("paste", "\0\t\r\x01");
    await waitForPane(native(Buffer.from("\0\t\r\x01")).output);
    // (a tab is a dropped blank: the narration has none)
    for (const [pane, marks] of [["#drop", ["∅", "→", "↵", "01"]], ["#narration", ["∅", "↵", "01"]]]) {
      assert.deepEqual(await page.$$eval(`${pane} .cm-byte`, (els) => els.map((e) => e.textContent)), marks, pane);
    }
    count("byte mark checks");

    // ---- Copying gives the bytes as text ----
    const copy = (pane = "#drop") => page.evaluate((pane) => {
      const data = new DataTransfer();
      document.querySelector(`${pane} .cm-content`).dispatchEvent(
        new ClipboardEvent("copy", {clipboardData: data, bubbles: true, cancelable: true}));
      return data.getData("text/plain");
    }, pane);
    for (const [hex, text] of [["610d6209630064", "a\rb\tc\0d"], ["c48dc480f09f9880", "čĀ😀"], ["41ff42", "A\ufffdB"]]) {
      // The bytes themselves, as a file brings them.
      const name = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "lolex-copy-")), "copy.lol");
      fs.writeFileSync(name, Buffer.from(hex, "hex"));
      await (await page.$("#open")).uploadFile(name);
      await page.waitForFunction((n) => window.lolex.input().length === n, {timeout: HANG}, hex.length / 2);
      // The narration's bytes, the same way.
      const narration = native(Buffer.from(hex, "hex")).output;
      await waitForPane(narration);
      for (const [pane, want] of [["#narration", narration.toString("utf8")], ["#drop", text]]) {
        await page.focus(`${pane} .cm-content`);
        await page.keyboard.down("Control"); await page.keyboard.press("a"); await page.keyboard.up("Control");
        assert.equal(await copy(pane), want, `copy of ${hex} in ${pane}`);
      }
      count("copy checks");
    }
    // Pasting a copy back gives the bytes it came from, even those that are no UTF-8.
    await page.keyboard.press("End");
    await hand("paste", "A\ufffdB");
    await page.waitForFunction(() => window.lolex.input().length === 6);
    assert.equal((await inEditor()).toString("hex"), "41ff4241ff42", "a copy pasted back");
    count("copy checks");

    // ---- A file opened keeps its bytes ----
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "lolex-web-")), "every-byte.lol");
    fs.writeFileSync(file, every);
    await (await page.$("#open")).uploadFile(file);
    await page.waitForFunction((n) => window.lolex.input().length === n, {timeout: HANG}, every.length);
    assert.ok((await inputOf(page)).equals(every), "file bytes kept");
    const narrated = (await scan(every)).output;
    assert.ok(narrated.equals(native(every).output), "every byte: narration");
    count("file checks");
    // Dropped onto the program, the same.
    const dropped = Buffer.from("\xfe\0BTW dropped\r\n", "latin1");
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(bytes)], "dropped.lol"));
      // onto the text, where a drag from the desktop ends
      document.querySelector("#drop .cm-content").dispatchEvent(new DragEvent("drop", {dataTransfer: data, bubbles: true, cancelable: true}));
    }, [...dropped]);
    await page.waitForFunction((n) => window.lolex.input().length === n, {timeout: HANG}, dropped.length);
    assert.ok((await inputOf(page)).equals(dropped), "dropped bytes kept");
    await waitForPane(native(dropped).output);
    count("file checks");
    // ---- No lost work ----
    const setFile = async (bytes, name) => {
      const where = path.join(path.dirname(file), name);
      fs.writeFileSync(where, bytes);
      await (await page.$("#open")).uploadFile(where);
      await page.waitForFunction((n) => window.lolex.input().length === n, {timeout: HANG}, bytes.length);
      assert.ok((await inEditor()).equals(bytes), `${name}: bytes kept`);
    };
    const keys = async (...chord) => {
      for (const k of chord) await page.keyboard.down(k);
      for (const k of chord.reverse()) await page.keyboard.up(k);
    };
    // The programs kept in page p's browser, the last changed first: each
    // one's entry and the SHA-256 of its bytes.
    const keptPrograms = (p) => p.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open("lolex");
      open.onupgradeneeded = () => open.transaction.abort();  // none yet: none made here
      open.onerror = () => resolve([]);
      open.onsuccess = () => {
        const db = open.result, tx = db.transaction(["programs", "bytes"]);
        const metas = tx.objectStore("programs").getAll(), bytes = tx.objectStore("bytes").getAll();
        const ids = tx.objectStore("bytes").getAllKeys();
        tx.onerror = () => reject(tx.error);
        tx.oncomplete = async () => {
          db.close();
          const byId = new Map(ids.result.map((id, i) => [id, bytes.result[i]]));
          const hex = async (b) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", b)),
                                              (x) => x.toString(16).padStart(2, "0")).join("");
          const all = await Promise.all(metas.result.map(async (m) => ({...m, hash: await hex(byId.get(m.id))})));
          resolve(all.sort((a, b) => b.changed - a.changed));
        };
      };
    }));
    const sha = (bytes) => require("node:crypto").createHash("sha256").update(bytes).digest("hex");
    // Once page p's browser keeps `bytes` as the program last changed: what it keeps.
    const keptAs = async (p, bytes) => {
      let kept = [];
      await p.waitForFunction(() => document.body.dataset.kept, {timeout: HANG, polling: 50});
      if (await until(async () => (kept = await keptPrograms(p)).length && kept[0].hash === sha(bytes))) return kept;
      assert.fail(`the program last kept is not the one in the editor: ${JSON.stringify(kept.slice(0, 3))}`);
    };
    const waitForInput = (bytes, what) => page.waitForFunction((hex) =>
      Array.from(window.lolex.input(), (b) => b.toString(16).padStart(2, "0")).join("") === hex,
      {timeout: HANG}, bytes.toString("hex")).catch(async () =>
        assert.fail(`${what}: the editor holds ${JSON.stringify((await inEditor()).toString("latin1"))}`));
    // A selection moved by dragging keeps its bytes: é and a byte FF, to the end.
    await setFile(Buffer.from("ab \xc3\xa9\xff cd", "latin1"), "drag.lol");
    await page.focus(editorContent);
    await keys("Control", "Home");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
    await page.keyboard.down("Shift");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
    await page.keyboard.up("Shift");
    await page.evaluate(() => {
      const content = document.querySelector("#drop .cm-content"), line = content.querySelector(".cm-line");
      const data = new DataTransfer(), end = line.getBoundingClientRect();
      line.dispatchEvent(new DragEvent("dragstart", {dataTransfer: data, bubbles: true, cancelable: true}));
      content.dispatchEvent(new DragEvent("drop", {dataTransfer: data, bubbles: true, cancelable: true,
                                                   clientX: end.right - 2, clientY: end.top + end.height / 2}));
    });
    await page.waitForFunction(() => window.lolex.input()[3] !== 0xc3, {timeout: HANG}).catch(() => {});
    assert.equal((await inEditor()).toString("hex"), "616220206364c3a9ff", "a selection moved by dragging");
    count("typed, pasted and dropped strings kept as their bytes");

    const mine = Buffer.from("HAI\r\nBTW mine\r\n");
    await setFile(mine, "mine.lol");
    await keptAs(page, mine);
    // Picking an example (ArrowDown, then Enter on the list) puts in a program
    // of its own: an undo brings no other program's text into it, and the
    // program before stays kept as it was.
    await page.focus("#example");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    const pickedName = await page.$eval("#example", (el) => el.value);
    const example = examples.find((e) => e.name === pickedName);
    assert.ok(example, `ArrowDown picked ${pickedName}`);
    await waitForInput(example.input, "an example picked");
    // The panel explains no token of the program before (no token is pointed at).
    await waitForPane(native(example.input).output);
    assert.equal(await said(), "Point at a token of the program or of the narration.", "the panel after an example");
    await page.focus(editorContent);
    await keys("Control", "z");
    await page.keyboard.type("x");
    await waitForInput(Buffer.concat([Buffer.from("x"), example.input]), "undo after picking an example, then x");
    await keptAs(page, Buffer.concat([Buffer.from("x"), example.input]));
    assert.ok((await keptPrograms(page)).some((k) => k.hash === sha(mine) && k.name === "mine.lol"),
              "the program before an example, still kept");
    count("undo checks");
    // Opening a file, the same.
    await setFile(every, "every-byte-again.lol");
    await page.focus(editorContent);
    await keys("Control", "z");
    await page.keyboard.type("y");
    await waitForInput(Buffer.concat([Buffer.from("y"), every]), "undo after opening a file, then y");
    count("undo checks");
    // Typing, step by step (a pause starts a new step).
    await setFile(mine, "mine-again.lol");
    await page.focus(editorContent);
    await keys("Control", "End");
    const pause = () => new Promise((resolve) => setTimeout(resolve, 700));
    for (const part of ["caf", "é", "X"]) { await page.keyboard.type(part); await pause(); }
    await waitForInput(Buffer.concat([mine, Buffer.from("caféX")]), "typed");
    for (const back of ["café", "caf", ""]) {
      await keys("Control", "z");
      await waitForInput(Buffer.concat([mine, Buffer.from(back)]), `undo back to ${JSON.stringify(back)}`);
    }
    count("undo checks");

    // A reload brings back the program as it was edited.
    await setFile(every, "every-byte-kept.lol");
    await keptAs(page, every);
    await page.reload();
    await page.waitForSelector("body[data-scanned]");
    await waitForInput(every, "after a reload");
    await waitForPane(native(every).output);
    count("reload checks");

    const address = await mainChecks.link(t);
    // Opened where a program is kept: the same bytes, as a program of its
    // own, named by the file the link was made from; the one kept stays.
    await setFile(mine, "mine-kept.lol");
    await keptAs(page, mine);
    const keeps = await openPage(address);
    assert.ok((await inputOf(keeps)).equals(every), "the link's bytes, where a program is kept");
    const keptNow = await keptAs(keeps, every);
    assert.equal(keptNow[0].name, "every-byte-kept.lol", "the link's program, named by the file it was made of");
    assert.equal(keptNow[0].source, "link");
    assert.ok(keptNow.some((k) => k.name === "mine-kept.lol" && k.hash === sha(mine)), "the program kept before the link");
    await keeps.close();
    count("link checks");
    // A link cut short: the page says so, and shows the program last changed.
    const cut = await openPage(address.slice(0, address.length - 40));
    await cut.waitForFunction(() => document.getElementById("messages").textContent.includes("cannot be read"))
      .catch(async () => assert.fail(`a link cut short: the page says ${JSON.stringify(await cut.$eval("#messages", (e) => e.textContent))}`));
    assert.ok((await inputOf(cut)).equals(every), "a link cut short: the program last changed");
    assert.ok((await cut.$eval("#messages", (e) => e.textContent)).includes("the editor shows your program 'every-byte-kept.lol' instead"),
              "a link cut short: the program the editor shows instead");
    await cut.close();
    count("link checks");

    // ---- Two panes, one program ----
    const known = Buffer.from(typed);
    await setFile(known, "known.lol");
    await waitForPane(native(known).output);
    const knownTokens = (await scan(known)).tokens;
    const declare = knownTokens.findIndex((t) => t.kind === "keyword phrase" && t.start === 10);  // I HAS A
    assert.ok(declare > 0, "I HAS A is a token");
    // Pointing at a report lights up its token too.
    const reportBox = async (n) => (await page.$(`#narration [data-t="${n}"]`)).boundingBox();
    box = await reportBox(declare);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await waitForSaid("keyword phrase", "Declare a Variable");
    assert.equal(await page.$eval(`#drop [data-t="${declare}"]`, (el) => el.classList.contains("on")), true);
    count("pointing checks");
    // Clicking it puts the editor's cursor on the token.
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction((at) => window.lolex.caret() === at, {timeout: HANG}, knownTokens[declare].start)
      .catch(async () => assert.fail(`the cursor is at ${await page.evaluate(() => window.lolex.caret())}`));
    assert.ok(await page.evaluate(() => document.activeElement.closest("#drop") !== null), "the editor has the focus");
    count("pointing checks");
    // Escape, then Tab, leaves the editor (for the narration's button, then the narration).
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "save-narration", "Escape, Tab: the narration's button");
    await page.keyboard.press("Tab");
    assert.ok(await page.evaluate(() => document.activeElement.closest("#narration") !== null), "Escape, Tab, Tab: the narration");
    assert.ok((await inEditor()).equals(known), "Escape, Tab: no tab typed");
    count("keyboard checks");
    // In the narration, the cursor onto a report points at it; Enter goes to its token.
    await keys("Control", "Home");
    await page.keyboard.press("ArrowDown");
    await waitForSaid("word", "HAIKU");
    for (const _ of "String Literals HAIKU") await page.keyboard.press("ArrowRight");
    await waitForSaid("keyword phrase", "Program started");
    await page.keyboard.press("Enter");
    await page.waitForFunction((at) => window.lolex.caret() === at, {timeout: HANG}, 6);
    assert.ok(await page.evaluate(() => document.activeElement.closest("#drop") !== null), "Enter: the editor");
    count("keyboard checks");
    // The "wrap lines" switch, for both panes.
    await page.click("#wrap");
    assert.equal(await page.$$eval(".cm-content.cm-lineWrapping", (els) => els.length), 2);
    await page.click("#wrap");
    assert.equal(await page.$$eval(".cm-content.cm-lineWrapping", (els) => els.length), 0);
    count("wrap checks");

    // The narration follows the cursor sideways, and back to a line's start.
    const wide = Buffer.from("HAI " + "x ".repeat(150) + "\nKTHXBYE\n");
    await setFile(wide, "wide.lol");
    await waitForPane(native(wide).output);
    const shownInNarration = () => page.evaluate(() => {
      const on = document.querySelector("#narration .tk.on");
      const pane = document.querySelector("#narration .cm-scroller").getBoundingClientRect();
      const r = on && on.getBoundingClientRect();
      return {visible: !!r && r.left >= pane.left && r.right <= pane.right,
              scrollLeft: document.querySelector("#narration .cm-scroller").scrollLeft};
    });
    await page.focus(editorContent);
    await keys("Control", "Home");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowLeft"); await page.keyboard.press("ArrowLeft");  // onto the last x
    await page.waitForSelector("#narration .tk.on");
    let sideways = await shownInNarration();
    assert.ok(sideways.visible && sideways.scrollLeft > 0, `the last x's report in view: ${JSON.stringify(sideways)}`);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Home");
    await waitForSaid("keyword phrase", "KTHXBYE");
    sideways = await shownInNarration();
    assert.ok(sideways.visible && sideways.scrollLeft === 0, `KTHXBYE's report at the left: ${JSON.stringify(sideways)}`);
    count("pointing checks");

    // Pointing at a report far down: its token is scrolled into the editor's
    // view, and kept there as the panel below grows with a longer explanation.
    let tall = "HAI 1.2\n";
    for (let i = 0; i < 200; i++) tall += `  I HAS A v ITZ ${i}${i % 10 ? "" : " BTW" + " wide".repeat(40)}\n`;
    tall = Buffer.from(tall + "KTHXBYE\n");
    await setFile(tall, "tall.lol");
    await waitForPane(native(tall).output);
    const pointAtReport = async (text) => {
      // Once the pane has drawn the lines it scrolled to: a report in the middle.
      const at = await (await page.waitForFunction((text) => {
        const scroller = document.querySelector("#narration .cm-scroller"), pane = scroller.getBoundingClientRect();
        const shown = [...document.querySelectorAll("#narration .tk[data-t]")].filter((e) => {
          const r = e.getBoundingClientRect();
          return e.textContent === text && r.left >= pane.left && r.right <= pane.left + scroller.clientWidth &&
                 r.top >= pane.top && r.bottom <= pane.top + scroller.clientHeight;
        });
        const middle = shown[Math.floor(shown.length / 2)], r = middle && middle.getBoundingClientRect();
        return middle && {t: middle.dataset.t, x: r.left + r.width / 2, y: r.top + r.height / 2};
      }, {timeout: HANG}, text)).jsonValue();
      await page.mouse.move(at.x, at.y);
      return at.t;
    };
    await pointAtReport("String Literals v");  // a short explanation
    await waitForSaid("word", "String Literals v");
    await page.$eval("#narration .cm-scroller", (el) => { el.scrollTop = el.scrollHeight * 0.6; });
    const farDown = await pointAtReport("Declare a Variable");
    await waitForSaid(`Rule ${phraseRank("I HAS A")}, the phrase I HAS A`, "Declare a Variable",
                      `rule ${WORD} [a-zA-Z]+: 1 byte`);
    await page.waitForFunction((t) => {
      const token = document.querySelector(`#drop [data-t="${t}"]`);
      const scroller = document.querySelector("#drop .cm-scroller"), pane = scroller.getBoundingClientRect();
      const r = token && token.getBoundingClientRect();
      return r && r.top >= pane.top && r.bottom <= pane.top + scroller.clientHeight;
    }, {timeout: HANG}, farDown).catch(async () => assert.fail("the token of a report far down is out of the editor's view"));
    count("pointing checks");

    // A program of 1 MiB gets its tokens, in both panes, and the panes follow the cursor.
    const parts = [];
    for (let size = 0; size < 1 << 20;) for (const e of examples) { parts.push(e.input); size += e.input.length; }
    const big = Buffer.concat(parts);
    await setFile(big, "big.lol");
    await waitForPane(native(big).output);
    await page.waitForSelector("#drop .tk[data-t]");
    await page.waitForSelector("#narration .tk[data-t]");
    await page.focus(editorContent);
    await keys("Control", "End");
    await page.keyboard.press("ArrowLeft"); await page.keyboard.press("ArrowLeft");  // into the last line's last token
    const bigTokens = (await scan(big)).tokens;
    const last = bigTokens.findIndex((t) => t.start <= big.length - 2 && big.length - 2 < t.start + t.length);
    await page.waitForSelector(`#drop .tk[data-t="${last}"].on`, {timeout: HANG});
    await page.waitForSelector(`#narration [data-t="${last}"].on`, {timeout: HANG});
    assert.ok(await page.$eval("#narration .cm-scroller", (el) => el.scrollTop > 0), "the narration follows the cursor");
    count("large program checks");

    // ---- Saving writes the bytes back out ----
    await setFile(every, "every-byte-to-save.lol");
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-saved-"));
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
    await page.click("#save");
    const saved = path.join(downloads, "every-byte-to-save.lol");  // the name of the file opened
    await until(() => fs.existsSync(saved) && fs.statSync(saved).size === every.length);
    assert.ok(fs.existsSync(saved) && fs.readFileSync(saved).equals(every), "the saved file's bytes");
    count("file checks");

    // ---- Accessibility, a step in progress ----
    // A program with every rule and marks of each form.
    const everyRule = Buffer.from("HAI 1.2\n  BTW c\n  OBTW\n  x\n  TLDR\n  I HAS A x ITZ 12\n" +
                                   "  VISIBLE \"\xc3\xa9\"\0\t\r\x01\n  exit\n", "latin1");
    await setFile(everyRule, "every-rule.lol");
    await waitForPane(native(everyRule).output);
    assert.deepEqual([...new Set((await scan(everyRule)).tokens.map((t) => t.kind))].sort(),
                     [...KNOWN_KINDS].sort(), "the program has every kind");
    assert.deepEqual(await page.evaluate(() => [window.lolex.kinds, window.lolex.rules]), [KNOWN_KINDS, KNOWN_KINDS],
                     "window.lolex.kinds in the engine's order, and the same by its old name, rules");
    await page.click('#stepper [data-step="start"]');
    await stepped("F8", 3, 1);  // the blank after HAI
    await page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    // In both themes, a token pointed at in each pane.
    for (const scheme of ["light", "dark"]) {
      await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: scheme}]);
      const paper = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(paper, scheme === "dark" ? "rgb(22, 22, 22)" : "rgb(255, 255, 255)", `${scheme}: the page's colours`);
      for (const pane of ["#drop", "#narration"]) {
        box = await (await page.$(`${pane} .tk[data-t="3"]`)).boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForSelector(`${pane} .tk[data-t="3"].on`);
        const axe = await page.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
          .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
        assert.deepEqual(axe, [], `axe-core violations, ${scheme}, pointing in ${pane}`);
        count("axe-core runs without violations");
      }
    }
    await page.emulateMediaFeatures([]);

    // ---- Layout ----
    // 1366 by 768: both panes and the whole explanation, and no page to scroll.
    const inView = () => page.evaluate(() => {
      const rect = (id) => document.getElementById(id).getBoundingClientRect();
      const within = (r) => r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
      return {drop: within(rect("drop")), narration: within(rect("narration")), rules: within(rect("rules")),
              explain: within(rect("explain")),
              scrolls: document.documentElement.scrollHeight > innerHeight};
    });
    await page.setViewport({width: 1366, height: 768});
    box = await (await page.$('#drop .tk[data-t="0"]')).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await waitForSaid(`Rule ${phraseRank("HAI")}, the phrase HAI`, "the rule listed first wins");
    assert.deepEqual(await inView(), {drop: true, narration: true, rules: true, explain: true, scrolls: false}, "1366 by 768");
    count("layout checks");
    // 400 wide: the explanation stays in view while a token is pointed at.
    await page.setViewport({width: 400, height: 800});
    for (const pane of ["#drop", "#narration"]) {
      await page.$eval(pane, (el) => el.scrollIntoView());
      box = await (await page.$(`${pane} .tk[data-t="7"]`)).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForSelector(`${pane} .tk[data-t="7"].on`);
      assert.equal((await inView()).explain, true, `400 wide, pointing in ${pane}`);
      count("layout checks");
    }
    await page.setViewport({width: 1400, height: 980});

    // ---- Further checks: one file a subject beside this one (NN-*.js),
    // each a function of the page and the helpers above, run in the order
    // of their names ----
    const helpers = {browser, page, args, generated, ranks, native, cases, examples, expectedTokens, phrases, checkTokens, count,
                     errors, inputOf, scan, waitForPane, keptPrograms, keptAs, sha, inEditor, tokenBox, said, waitForSaid, ready, load,
                     panel, waitForPanel, counted, stepped, clear, copy, setFile, keys, waitForInput, openPage,
                     reportBox, pointAtReport, inView, until, newPage, logged, serve, HANG};
    for (const file of fs.readdirSync(__dirname).filter((f) => /^[0-9]+-.*\.js$/.test(f)).sort()) {
      await require(path.join(__dirname, file))(helpers);
      await page.setViewport({width: 1400, height: 980});
      assert.deepEqual(logged, [], `errors and warnings on the console, in ${file}`);
    }

    // ---- The screenshot: an example stepped through to IM IN YR, no message left ----
    await page.$$eval("#messages .dismiss", (buttons) => buttons.forEach((b) => b.click()));
    await page.select("#example", "loop.lol");
    await waitForPane(native(examples.find((e) => e.name === "loop.lol").input).output);
    await page.mouse.move(5, 5);
    await page.click('#stepper [data-step="start"]');
    const loopMatches = expectedTokens.find((e) => e.name === "loop.lol").tokens;
    const loopEnd = loopMatches.findIndex(([, , rank]) => rank === phraseRank("IM IN YR"));
    for (const [start, , rank] of loopMatches.slice(1, loopEnd + 1)) await stepped("F8", start, rank);
    await waitForSaid(`Rule ${phraseRank("IM IN YR")}, the phrase IM IN YR`, "Starting a Loop");
    if (args.screenshot) await page.screenshot({path: args.screenshot});

    assert.deepEqual(errors, [], "errors on the page");
    assert.deepEqual(foreign, [], "requests to other hosts, from file://");

    // ---- From a static server ----
    const {origin, asked, close} = await serve(args.site);
    const served = await newPage(browser);
    const elsewhere = [];
    served.on("request", (r) => { if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(origin + "/")) elsewhere.push(r.url()); });
    await served.goto(origin + "/index.html");
    await served.waitForSelector("body[data-scanned]");
    const hello = fs.readFileSync(path.join(exampleDir, "hello.lol"));
    assert.deepEqual(Buffer.from(await served.evaluate(() => Array.from(window.lolex.narration()))), native(hello).output);
    // A link made here is one that others can open: its message gives its length and nothing more.
    await served.click("#link");
    await served.waitForFunction(() => document.querySelector('#messages [data-key="link"]'), {timeout: HANG, polling: 50});
    assert.match(await served.$eval('#messages [data-key="link"]', (m) => m.firstChild.textContent),
                 /^The link (is copied, and )?is in the address bar \([\d,]+ characters\)\.$/, "a link made over http");
    // The page itself asks for Graphviz only when the automaton is drawn
    // (31-offline.js); its service worker keeps every file, Graphviz's too.
    assert.ok(!(await served.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name).join(" ")))
      .includes("graphviz.js"), "Graphviz, not asked for by the page");
    await served.evaluate(() => navigator.serviceWorker.ready.then(() => 0));
    close();
    assert.deepEqual(elsewhere, [], "requests to other hosts, from a server");
    assert.deepEqual(logged, [], "errors and warnings on the console");
    // The page's files and nothing else (no favicon.ico either).
    assert.deepEqual([...new Set(asked)].sort(), ["/examples.js", "/graphviz.js", "/index.html", "/lolex-worker.js",
                                                  "/page.css", "/page.js", "/service-worker.js"], "files asked for");
    count("static server checks");
  } finally {
    await browser.close();
  }
  print();
}

// Firefox is driven over WebDriver BiDi, in a profile of its own that
// puppeteer makes and removes; WebKitGTK's MiniBrowser over classic
// WebDriver (webdriver_page.js).
async function inEngine() {
  if (args.firefox) {
    return mainOnly(await puppeteer.launch({browser: "firefox", executablePath: args.firefox, headless: true}),
                    "keys", true);
  }
  if (args.webkit) {
    const webdriver = require("./webdriver_page.js");
    return mainOnly(await webdriver.launch({driver: args.webkit, browser: args.minibrowser}), "events", false);
  }
  return main();
}

inEngine().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
