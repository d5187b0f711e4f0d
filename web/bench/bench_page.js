// SPDX-License-Identifier: MIT
// Times the page in headless Chromium, for bench/bench.py:
//   node bench_page.js --site DIR --chromium PATH --runs N [--mode MODE] FILE...
// prints one line of JSON, for each file the medians of N runs (after one
// that is not counted), in seconds:
//   --mode narrate (the default): window.lolex.narrate, from the call to the
//     narration's bytes in the page; and the narration's size.
//   --mode editor: the page as a user has it. `keystroke`: from a key's
//     keydown in the editor to the next frame after both panes show the scan
//     of the program typed into (a letter typed, then taken back, in turn);
//     `caret`: from an arrow key's keydown to the next frame after the
//     editor's cursor has moved (right and left in turn, at the program's
//     start);
//     `open`: from a file chosen in "Open a file" to the next frame after
//     both panes show its scan;
//     `longestTask`: the longest main-thread task (the browser's long-task
//     timing, which reports tasks of 50 ms and more; 0 when there was none)
//     while typing 40 keys, then moving the cursor 20 times, at 10 keys a
//     second; `tokens`: the program's tokens.
//   --mode explain: window.lolex.explain(input, 0). `first`: with the page's
//     scan of the input, which the page keeps (the input is put in again
//     between runs, after another); `again`: the scan kept, the teaching
//     table's scanner alone; and the match's length.
//   --mode link: links and the programs kept. `link`: a link to the file's
//     program put into the address of a page that is open, from the
//     hashchange to the next frame after both panes show its scan, and
//     `linkTask`, the longest main-thread task meanwhile (0 when none of
//     50 ms; null, both, where the link is longer than Chromium opens);
//     `kept`: from the file chosen until it is kept, and `back`, from a
//     reload until the editor holds it again, checked byte for byte;
//     `bomb`, once: a link of 300 MiB of one byte (deflate-raw), from the
//     hashchange to the page's refusal, and `bombTask`, the longest task.
//   --mode walk: window.lolex.walk(input, 0), the automaton's walk from the
//     first byte, from the call to the walk in the page (`seconds`); the
//     bytes it read with a transition (`steps`) and the match's length.
//   --mode drawing: the automaton pane open, the program put in and the
//     cursor on its first byte: from the pane asking for the walk to the
//     strip and the graph in place (`seconds`), of which Graphviz's layout
//     (`layout`); the states drawn and the walk's steps; and, once, the
//     whole automaton's layout (`whole`) and its states.
//   --mode memory: the peak memory of the page's renderer process (which
//     runs the page and its workers) while a program is put in
//     (lolex.load) until both panes show its scan: the largest resident
//     set that Linux records for the process (VmHWM of /proc/PID/status,
//     reset through /proc/PID/clear_refs once the bytes are in the page),
//     in bytes, as `peak`, with `before` (the resident set then) and the
//     narration's length; `page`, the same of the renderer that runs the
//     page alone, and `file`, its resident pages of files (Chromium's own
//     code, shared with all its processes) at the end; once, with a new browser for each file. Read
//     from /proc, so Linux alone; the resident set counts what the
//     processes really hold, where a heap's own figures would leave out
//     WebAssembly memory and buffers.
//   --mode load (no FILE): the page's first load, in a browser that has
//     kept nothing of it: `seconds`, from the navigation's start to the
//     first narration in the pane, from a static server on this machine
//     (`bytes`, what the page fetched from it until then, the worker's
//     fetches included, and `files`, their names) and from its file
//     (`fileSeconds`).
//   --mode construct: the page's own construction of the automaton.
//     `construct`: window.lolex.construct(lolex.table()), from the call to
//     its answer in the page (the teaching table built in the worker and
//     handed back: NFA, DFA and steps); `tokens`: window.lolex.tokens(file,
//     {table}) with a table edited anew each run (a row moved), the
//     construction of that table included; `narrate`: the same for
//     window.lolex.narrate(file, {table}); and the DFA's states. `step`
//     and `stepWhole`: in How flex builds it, from Step ▶ pressed to the
//     next step's drawing in place (the DFA so far laid out, the NFA's set
//     marked), the median over every step, for the rules that can start
//     with O and for the whole table, and the slowest step of each
//     (`stepMost`, `stepWholeMost`).
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const puppeteer = require("puppeteer-core");
const {serve} = require("../test/static-server.js");

const args = {files: [], mode: "narrate"};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a.startsWith("--")) args[a.slice(2)] = process.argv[++i]; else args.files.push(a);
}
const runs = Number(args.runs || 5);
const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];

// The file's bytes as window.benchInput in the page.
function putInput(page, file) {
  return page.evaluate((b64) => {
    window.benchInput = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, fs.readFileSync(file).toString("base64"));
}

async function narrate(page, file) {
  await putInput(page, file);
  return page.evaluate(async (runs) => {
    const times = [];
    let size = 0;
    for (let i = 0; i <= runs; i++) {
      const start = performance.now();
      size = (await window.lolex.narrate(window.benchInput)).length;
      if (i > 0) times.push((performance.now() - start) / 1000);
    }
    times.sort((a, b) => a - b);
    return {seconds: times[times.length >> 1], output: size};
  }, runs);
}

async function explain(page, file) {
  await putInput(page, file);
  return page.evaluate(async (runs) => {
    const first = [], again = [];
    let length = 0;
    const other = new TextEncoder().encode("HAI");
    for (let i = 0; i <= runs; i++) {
      await window.lolex.explain(other, 0);  // the page forgets the input's scan
      let start = performance.now();
      await window.lolex.explain(window.benchInput, 0);
      const took = (performance.now() - start) / 1000;
      start = performance.now();
      length = (await window.lolex.explain(window.benchInput, 0)).length;
      if (i > 0) { first.push(took); again.push((performance.now() - start) / 1000); }
    }
    const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];
    return {first: median(first), again: median(again), length};
  }, runs);
}

async function walk(page, file) {
  await putInput(page, file);
  return page.evaluate(async (runs) => {
    const times = [];
    let w = null;
    for (let i = 0; i <= runs; i++) {
      const start = performance.now();
      w = await window.lolex.walk(window.benchInput, 0);
      if (i > 0) times.push((performance.now() - start) / 1000);
    }
    times.sort((a, b) => a - b);
    return {seconds: times[times.length >> 1], steps: w.count, length: w.length};
  }, runs);
}

async function drawing(page, file) {
  await putInput(page, file);
  return page.evaluate(async (runs) => {
    const graph = document.getElementById("graph");
    if (document.getElementById("automaton").hidden) document.getElementById("show-automaton").click();
    const drawn = (after) => new Promise((resolve) => {
      const check = () => (Number(graph.dataset.drawn || 0) > after ? resolve() : requestAnimationFrame(check));
      check();
    });
    const scanned = (v) => new Promise((resolve) => {
      const check = () => (document.body.dataset.scanned !== v ? resolve() : requestAnimationFrame(check));
      check();
    });
    const load = async (bytes) => {
      const v = document.body.dataset.scanned;
      window.lolex.load(bytes);
      await scanned(v);
    };
    const seconds = [], layout = [];
    for (let i = 0; i <= runs; i++) {
      await load(new TextEncoder().encode("HAI\n"));
      const small = Number(graph.dataset.drawn || 0);
      window.lolex.moveCaret(1);
      await drawn(small);
      await load(window.benchInput);
      const before = Number(graph.dataset.drawn || 0);
      window.lolex.moveCaret(0);
      await drawn(before);
      if (i > 0) { seconds.push(Number(graph.dataset.took) / 1000); layout.push(Number(graph.dataset.ms) / 1000); }
    }
    const result = {seconds: median(seconds), layout: median(layout), states: Number(graph.dataset.states)};
    const w = await window.lolex.walk(window.benchInput, 0);
    result.steps = w.count;
    const before = Number(graph.dataset.drawn);
    document.getElementById("whole").click();
    await drawn(before);
    Object.assign(result, {whole: Number(graph.dataset.ms) / 1000, wholeStates: Number(graph.dataset.states)});
    document.getElementById("whole").click();
    await drawn(before + 1);
    return result;

    function median(times) { return times.sort((a, b) => a - b)[times.length >> 1]; }
  }, runs);
}

async function construct(page, file) {
  await putInput(page, file);
  return page.evaluate(async (runs) => {
    const built = [], scanned = [], narrated = [];
    let states = 0;
    for (let i = 0; i <= runs; i++) {
      let start = performance.now();
      states = (await window.lolex.construct(window.lolex.table())).dfa.states;
      const took = (performance.now() - start) / 1000;
      const table = window.lolex.table();
      table.rules.splice(i + 3, 0, ...table.rules.splice(table.rules.length - 4, 1));
      start = performance.now();
      await window.lolex.tokens(window.benchInput, {table});
      const scanning = (performance.now() - start) / 1000;
      table.rules.splice(i + 4, 0, ...table.rules.splice(table.rules.length - 5, 1));
      start = performance.now();
      await window.lolex.narrate(window.benchInput, {table});
      if (i > 0) { built.push(took); scanned.push(scanning); narrated.push((performance.now() - start) / 1000); }
    }
    const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];
    // How flex builds it, one step at a time: the time until the dialog's
    // data-drawn names the step asked for.
    const dialog = document.getElementById("construction-view");
    const drawn = (k) => new Promise((resolve) => {
      if (dialog.dataset.drawn === String(k)) { resolve(); return; }
      const watch = new MutationObserver(() => {
        if (dialog.dataset.drawn === String(k)) { watch.disconnect(); resolve(); }
      });
      watch.observe(dialog, {attributes: true, attributeFilter: ["data-drawn"]});
    });
    const forward = () => dialog.querySelector('[data-step="forward"]');
    // Every step to the last, the DFA drawn growing: the median and the
    // slowest.
    const stepping = async () => {
      await drawn(0);
      const times = [];
      const steps = Number(dialog.querySelector(".where").textContent.match(/of (\d+)/)[1]);
      for (let k = 1; k <= steps; k++) {
        const start = performance.now();
        forward().click();
        await drawn(k);
        times.push((performance.now() - start) / 1000);
      }
      return {median: median([...times]), most: Math.max(...times)};
    };
    document.getElementById("how-built").click();  // the rules that can start with O, at first
    const which = dialog.querySelector(".which");
    const step = await stepping();
    which.value = "all";
    which.dispatchEvent(new Event("change"));
    const stepWhole = await stepping();
    dialog.close();
    return {construct: median(built), tokens: median(scanned), narrate: median(narrated), states,
            step: step.median, stepMost: step.most, stepWhole: stepWhole.median, stepWholeMost: stepWhole.most};
  }, runs);
}

// In the page: the time of each keydown and file chosen, and of the next
// frame after the panes show a scan (body's data-scanned).
function watch() {
  window.bench = {key: 0, moved: 0, chosen: 0, opened: 0, scanned: 0, shown: 0, longest: 0};
  document.addEventListener("keydown", () => {
    window.bench.key = performance.now();
    // The next frame after the editor's cursor has moved.
    const caret = window.lolex.caret();
    const moved = () => {
      if (window.lolex.caret() !== caret) window.bench.moved = performance.now(); else requestAnimationFrame(moved);
    };
    requestAnimationFrame(moved);
  }, true);
  document.getElementById("open").addEventListener("change", () => { window.bench.chosen = performance.now(); }, true);
  new MutationObserver(() => {
    window.bench.scanned = performance.now();
    requestAnimationFrame(() => { window.bench.shown = performance.now(); });
  }).observe(document.body, {attributes: true, attributeFilter: ["data-scanned"]});
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.bench.longest = Math.max(window.bench.longest, entry.duration);
  }).observe({type: "longtask", buffered: false});
}

async function editor(page, file, scratch) {
  const bytes = fs.readFileSync(file);
  const shownAfter = (since) => page.waitForFunction((since) => window.bench.shown > since, {timeout: 60000}, since);
  const now = () => page.evaluate(() => performance.now());
  const open = async (name) => {
    const since = await now();
    await (await page.$("#open")).uploadFile(name);
    await shownAfter(since);
    return page.evaluate(() => window.bench.shown - window.bench.chosen);
  };
  const small = path.join(scratch, "small.lol");
  fs.writeFileSync(small, "HAI\n");
  const opens = [];
  for (let i = 0; i <= runs; i++) {
    await open(small);
    const took = await open(file);
    if (i > 0) opens.push(took / 1000);
  }
  const size = await page.evaluate(() => window.lolex.input().length);
  if (size !== bytes.length) throw new Error(`bench_page: ${file}: the editor holds ${size} bytes`);

  // Typing at the program's start.
  await page.focus("#drop .cm-content");
  await page.evaluate(() => document.querySelector("#drop .cm-scroller").scrollTo(0, 0));
  await page.keyboard.down("Control"); await page.keyboard.press("Home"); await page.keyboard.up("Control");
  const keystrokes = [];
  for (let i = 0; i <= 2 * runs; i++) {
    const since = await now();
    await page.keyboard.press(i % 2 ? "Backspace" : "x");
    await shownAfter(since);
    if (i > 0) keystrokes.push(await page.evaluate(() => (window.bench.shown - window.bench.key) / 1000));
  }
  // Moving the cursor, a byte at a time.
  const moves = [];
  for (let i = 0; i <= 2 * runs; i++) {
    const since = await now();
    await page.keyboard.press(i % 2 ? "ArrowLeft" : "ArrowRight");
    await page.waitForFunction((since) => window.bench.moved > since, {timeout: 60000}, since);
    if (i > 0) moves.push(await page.evaluate(() => (window.bench.moved - window.bench.key) / 1000));
  }
  await page.evaluate(() => { window.bench.longest = 0; });
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press(i % 2 ? "Backspace" : "y");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const typed = await page.evaluate(() => window.bench.key);  // the last change's key went down
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press(i % 2 ? "ArrowLeft" : "ArrowRight");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  // The panes show the last change once the page marks a scan after it;
  // its tasks are reported once the page is idle.
  await page.waitForFunction((since) => window.bench.scanned > since, {timeout: 60000}, typed);
  await idle(page);
  const longest = await page.evaluate(() => window.bench.longest / 1000);
  const tokens = (await page.evaluate(async () => (await window.lolex.tokens(window.lolex.input())).length));
  return {keystroke: median(keystrokes), caret: median(moves), open: median(opens), longestTask: longest, tokens};
}

// Once the page's main thread is idle, and the long tasks before it have
// been reported to its observers.
const idle = (page) => page.evaluate(() => new Promise((resolve) =>
  requestIdleCallback(() => setTimeout(resolve, 0), {timeout: 60000})));

// The longest main-thread task since the page started (or since it was reset).
function longTasks() {
  window.benchLongest = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLongest = Math.max(window.benchLongest, entry.duration);
  }).observe({type: "longtask"});
}

const base64url = (bytes) => bytes.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

// From the address's fragment set to `fragment` until `done` holds in the
// page, then the next frame: seconds, and the longest task meanwhile.
async function hashTo(page, fragment, done, ...more) {
  await page.evaluate(() => { window.benchLongest = 0; window.benchStart = performance.now(); });
  await page.evaluate((f) => { location.hash = f; }, fragment);
  await page.waitForFunction(done, {timeout: 120000, polling: 20}, ...more);
  const seconds = await page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => resolve((performance.now() - window.benchStart) / 1000))));
  await idle(page);  // a task still under way is reported
  return {seconds, task: await page.evaluate(() => window.benchLongest / 1000)};
}

async function link(page, file, state) {
  const zlib = require("node:zlib");
  const bytes = fs.readFileSync(file);
  const result = {};
  const packed = base64url(zlib.deflateRawSync(bytes));
  if (packed.length < 2000000) {
    const times = [], tasks = [];
    for (let i = 0; i <= runs; i++) {
      await page.evaluate(() => { location.hash = ""; });
      const kept = await page.evaluate(() => document.body.dataset.kept);
      // (a name of its own each run: a link this tab opened before would open its entry again)
      const {seconds, task} = await hashTo(page, `name=run${i}.lol&program=${packed}`, (n, kept) =>
        window.lolex.input().length === n && document.body.dataset.kept !== kept, bytes.length, kept);
      if (i > 0) { times.push(seconds); tasks.push(task); }
    }
    result.link = median(times);
    result.linkTask = Math.max(...tasks);
  } else {
    result.link = result.linkTask = null;
  }
  // Kept, and back after a reload.
  const sha = require("node:crypto").createHash("sha256").update(bytes).digest("hex");
  const keptHash = () => page.evaluate(async () => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256",
    window.lolex.input())), (x) => x.toString(16).padStart(2, "0")).join(""));
  const before = await page.evaluate(() => document.body.dataset.kept);
  const start = Date.now();
  await (await page.$("#open")).uploadFile(file);
  await page.waitForFunction((b) => document.body.dataset.kept && document.body.dataset.kept !== b,
                             {timeout: 300000, polling: 20}, before);
  result.kept = (Date.now() - start) / 1000;
  const reloaded = Date.now();
  await page.reload();
  await page.waitForFunction((n) => window.lolex && window.lolex.input().length === n, {timeout: 300000, polling: 20},
                             bytes.length);
  result.back = (Date.now() - reloaded) / 1000;
  if ((await keptHash()) !== sha) throw new Error(`bench_page: ${file}: the program after a reload differs`);
  await page.waitForSelector("body[data-scanned]", {timeout: 300000});
  if (!state.bomb) {
    state.bomb = true;
    const bomb = "program=" + base64url(zlib.deflateRawSync(Buffer.alloc(300 << 20, 0x61)));
    const {seconds, task} = await hashTo(page, bomb, () =>
      document.getElementById("messages").textContent.includes("larger than 64 MiB"));
    result.bomb = seconds;
    result.bombTask = task;
    result.bombLink = bomb.length;
  }
  return result;
}

// The processes under `pid` (its children, theirs, ...), with it.
function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    for (const task of fs.readdirSync(`/proc/${all[i]}/task`)) {
      const children = fs.readFileSync(`/proc/${all[i]}/task/${task}/children`, "utf8").trim();
      if (children) all.push(...children.split(" ").map(Number));
    }
  }
  return all;
}
const status = (pid, field) => 1024 * Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m")
  .exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

// The renderer processes of the browser's tree: the page and its workers.
const renderers = (browser) => processTree(browser.process().pid).filter((pid) => {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer"); } catch { return false; }
});

// The renderer that runs the page: the one whose threads run its workers
// (the scanner's starts with the page). Chromium keeps others of its own
// (the first blank page's, a spare one), which the page does not use.
const threadNames = (pid) => fs.readdirSync(`/proc/${pid}/task`).map((task) => {
  try { return fs.readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim(); } catch { return ""; }
});
const pageRenderer = (pids) => pids.find((pid) => threadNames(pid).includes("DedicatedWorker"));

async function memory(file) {
  const browser = await launch();
  try {
    const page = await open(browser);
    // The bytes come from a server of the benchmark's own, by fetch, so
    // that no text of them (as page.evaluate would hand them) stays behind
    // in the renderer.
    const bytes = fs.readFileSync(file);
    const server = http.createServer((req, res) => {
      res.writeHead(200, {"Access-Control-Allow-Origin": "*", "Content-Type": "application/octet-stream"});
      res.end(bytes);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      await page.evaluate(async (url) => {
        window.benchInput = new Uint8Array(await (await fetch(url)).arrayBuffer());
      }, `http://127.0.0.1:${server.address().port}/`);
    } finally {
      server.close();
    }
    await page.evaluate(() => window.gc());
    const pids = renderers(browser);
    for (const pid of pids) fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
    const before = pids.reduce((sum, pid) => sum + status(pid, "VmRSS"), 0);
    await page.evaluate(() => new Promise((resolve) => {
      const v = document.body.dataset.scanned;
      window.lolex.load(window.benchInput);
      window.benchInput = null;
      const check = () => (document.body.dataset.scanned !== v
        ? requestAnimationFrame(() => resolve()) : setTimeout(check, 50));
      check();
    }));
    const peak = pids.reduce((sum, pid) => sum + status(pid, "VmHWM"), 0);
    const own = pageRenderer(pids);
    const figures = {peak, before, page: status(own, "VmHWM"), file: status(own, "RssFile")};
    // (after the peak is read: lolex.narration() is a copy)
    const [narration, message] = await page.evaluate(() =>
      [window.lolex.narration().length, document.getElementById("messages").textContent]);
    return {...figures, narration, message};
  } finally {
    await browser.close();
  }
}

// (gc() lets the memory benchmark start from what the page holds)
const launch = () => puppeteer.launch({executablePath: args.chromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--js-flags=--expose-gc"]});
async function open(browser) {
  const page = await browser.newPage();
  await page.setViewport({width: 1366, height: 768});
  await page.goto(pathToFileURL(path.join(args.site, "index.html")).href);
  await page.waitForSelector("body[data-scanned]");
  return page;
}

// The time of the first narration, from the navigation's start, as
// window.firstNarration.
function firstNarration() {
  new MutationObserver((changes, observer) => {
    if (!document.body || !document.body.hasAttribute("data-scanned")) return;
    window.firstNarration = performance.now() / 1000;
    observer.disconnect();
  }).observe(document, {subtree: true, attributes: true, attributeFilter: ["data-scanned"]});
}

// The page's first load, each run in a browser context of its own (no
// cache, no service worker), over http and from the file.
async function firstLoad(browser) {
  let served = [];  // [when asked (ms since the epoch), file, bytes]
  const server = await serve(args.site, 0, (name, bytes, asked) => served.push([asked, path.basename(name), bytes]));
  const once = async (url) => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 1366, height: 768});
    await page.evaluateOnNewDocument(firstNarration);
    served = [];
    await page.goto(url);
    await page.waitForFunction(() => window.firstNarration !== undefined, {timeout: 300000});
    const [seconds, at] = await page.evaluate(() => [window.firstNarration,
                                                      performance.timeOrigin + window.firstNarration * 1000]);
    await context.close();
    // What was asked before the first narration (the service worker is asked for after it).
    const before = served.filter(([asked]) => asked <= at);
    return {seconds, bytes: before.reduce((sum, [, , bytes]) => sum + bytes, 0),
            files: [...new Set(before.map(([, file]) => file))].sort()};
  };
  try {
    const overHttp = [], fromFile = [];
    let last = null;
    for (let i = 0; i <= runs; i++) {
      last = await once(`${server.origin}/index.html`);
      const file = await once(pathToFileURL(path.join(args.site, "index.html")).href);
      if (i > 0) { overHttp.push(last.seconds); fromFile.push(file.seconds); }
    }
    return {seconds: median(overHttp), fileSeconds: median(fromFile), bytes: last.bytes, files: last.files};
  } finally {
    server.close();
  }
}

(async () => {
  if (args.mode === "memory") {
    const result = {};
    for (const file of args.files) result[file] = await memory(file);
    console.log(JSON.stringify(result));
    return;
  }
  const browser = await puppeteer.launch({executablePath: args.chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]});
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-bench-"));
  try {
    if (args.mode === "load") {
      console.log(JSON.stringify(await firstLoad(browser)));
      return;
    }
    const page = await browser.newPage();
    await page.setViewport({width: 1366, height: 768});
    if (args.mode === "link") await page.evaluateOnNewDocument(longTasks);
    await page.goto(pathToFileURL(path.join(args.site, "index.html")).href);
    await page.waitForSelector("body[data-scanned]");
    if (args.mode === "editor") await page.evaluate(watch);
    const result = {};
    const state = {};
    const measure = {editor: (file) => editor(page, file, scratch), explain: (file) => explain(page, file),
                     narrate: (file) => narrate(page, file), walk: (file) => walk(page, file),
                     link: (file) => link(page, file, state), drawing: (file) => drawing(page, file),
                     construct: (file) => construct(page, file)}[args.mode];
    for (const file of args.files) result[file] = await measure(file);
    console.log(JSON.stringify(result));
  } finally {
    await browser.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
