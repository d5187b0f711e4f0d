// SPDX-License-Identifier: MIT
// Times window.lolex.narrate in headless Chromium, for bench/bench.py:
//   node bench_page.js --site DIR --chromium PATH --runs N FILE...
// prints one line of JSON: for each file, the median seconds of N calls
// (after one call that is not counted), from the call to the narration's
// bytes in the page, and the narration's size.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const puppeteer = require("puppeteer-core");

const args = {files: []};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a.startsWith("--")) args[a.slice(2)] = process.argv[++i]; else args.files.push(a);
}

(async () => {
  const browser = await puppeteer.launch({executablePath: args.chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]});
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.join(args.site, "index.html")).href);
    await page.waitForSelector("body[data-scanned]");
    const result = {};
    for (const file of args.files) {
      await page.evaluate((b64) => {
        window.benchInput = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      }, fs.readFileSync(file).toString("base64"));
      result[file] = await page.evaluate(async (runs) => {
        const times = [];
        let size = 0;
        for (let i = 0; i <= runs; i++) {
          const start = performance.now();
          size = (await window.lolex.narrate(window.benchInput)).length;
          if (i > 0) times.push((performance.now() - start) / 1000);
        }
        times.sort((a, b) => a - b);
        return {seconds: times[times.length >> 1], output: size};
      }, Number(args.runs || 5));
    }
    console.log(JSON.stringify(result));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
