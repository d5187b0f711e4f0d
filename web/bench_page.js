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
//     `open`: from a file chosen in "Open a file" to the next frame after
//     both panes show its scan;
//     `longestTask`: the longest main-thread task (the browser's long-task
//     timing, which reports tasks of 50 ms and more; 0 when there was none)
//     while typing 40 keys at 10 a second; `tokens`: the program's tokens.
//   --mode explain: window.lolex.explain(input, 0). `first`: with the page's
//     scan of the input, which the page keeps (the input is put in again
//     between runs, after another); `again`: the scan kept, the teaching
//     table's scanner alone; and the match's length.
//   --mode walk: window.lolex.walk(input, 0), the automaton's walk from the
//     first byte, from the call to the walk in the page (`seconds`); the
//     bytes it read with a transition (`steps`) and the match's length.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const puppeteer = require("puppeteer-core");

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

// In the page: the time of each keydown and file chosen, and of the next
// frame after the panes show a scan (body's data-scanned).
function watch() {
  window.bench = {key: 0, chosen: 0, opened: 0, shown: 0, longest: 0};
  document.addEventListener("keydown", () => { window.bench.key = performance.now(); }, true);
  document.getElementById("open").addEventListener("change", () => { window.bench.chosen = performance.now(); }, true);
  new MutationObserver(() => {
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
  await page.evaluate(() => { window.bench.longest = 0; });
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press(i % 2 ? "Backspace" : "y");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));  // the last scan shown
  const longest = await page.evaluate(() => window.bench.longest / 1000);
  const tokens = (await page.evaluate(async () => (await window.lolex.tokens(window.lolex.input())).length));
  return {keystroke: median(keystrokes), open: median(opens), longestTask: longest, tokens};
}

(async () => {
  const browser = await puppeteer.launch({executablePath: args.chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]});
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-bench-"));
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1366, height: 768});
    await page.goto(pathToFileURL(path.join(args.site, "index.html")).href);
    await page.waitForSelector("body[data-scanned]");
    if (args.mode === "editor") await page.evaluate(watch);
    const result = {};
    const measure = {editor: (file) => editor(page, file, scratch), explain: (file) => explain(page, file),
                     narrate: (file) => narrate(page, file), walk: (file) => walk(page, file)}[args.mode];
    for (const file of args.files) result[file] = await measure(file);
    console.log(JSON.stringify(result));
  } finally {
    await browser.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
