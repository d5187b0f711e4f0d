// SPDX-License-Identifier: MIT
// What the page loads and when, and the page offline: Graphviz fetched
// when the automaton is first drawn, lolex-worker.js loaded once (from a
// file, one script for every worker; over http the workers' own, never
// run by the page); over http, the page kept by its service worker and
// narrating with the server gone, and a new build's files replacing the
// ones kept; the graph saved as SVG and PNG; and the page printed.
"use strict";
const assert = require("node:assert/strict");
const {spawnSync} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");

module.exports = async (t) => {
  const {browser, page, args, count, until, HANG} = t;
  const bound = {timeout: HANG};  // only ends a hang
  // What a page asked for (a page opened as a file has no resource timing).
  const asked = new Map();
  const fetched = (p, file) => asked.get(p).filter((url) => new URL(url).pathname.endsWith("/" + file)).length;
  const opened = async (url) => {
    const p = await t.newPage(browser);
    asked.set(p, []);
    p.on("request", (r) => asked.get(p).push(r.url()));
    await p.goto(url);
    return p;
  };
  const narrates = async (p) => {
    await p.waitForSelector("body[data-scanned]", bound);
    const [input, narration] = await p.evaluate(() => [Array.from(window.lolex.input()), Array.from(window.lolex.narration())]);
    assert.ok(Buffer.from(narration).equals(t.native(Buffer.from(input)).output), "the narration, the native program's");
  };
  // The automaton shown in `p`, at the program's first byte, drawn.
  const drawn = async (p) => {
    const before = await p.$eval("#graph", (g) => Number(g.dataset.drawn || 0));
    if (await p.$eval("#automaton", (e) => e.hidden)) await p.click("#show-automaton");
    await p.evaluate(() => window.lolex.moveCaret(1));
    await p.evaluate(() => window.lolex.moveCaret(0));
    await p.waitForFunction((n) => Number(document.getElementById("graph").dataset.drawn || 0) > n, bound, before);
  };

  // ---- From a file: Graphviz when first drawn, the worker's script once ----
  const fromFile = await opened(pathToFileURL(path.join(args.site, "index.html")).href);
  await fromFile.waitForSelector("body[data-scanned]", bound);
  assert.equal(fetched(fromFile, "lolex-worker.js"), 1, "lolex-worker.js, fetched");
  assert.equal(fetched(fromFile, "graphviz.js"), 0, "Graphviz, not fetched at load");
  assert.equal(await fromFile.evaluate(() => typeof window.lolexGraphviz), "undefined");
  await drawn(fromFile);
  assert.equal(fetched(fromFile, "graphviz.js"), 1, "Graphviz, fetched when the automaton is drawn");
  // The textbook build's worker, a second worker: the same script, not fetched again.
  await fromFile.click("#textbook");
  await fromFile.waitForFunction(() => document.getElementById("textbook-says").textContent !== "", bound);
  assert.equal(fetched(fromFile, "lolex-worker.js"), 1, "lolex-worker.js, fetched once for both workers");
  await fromFile.close();
  count("loading checks");

  // ---- Over http: offline once visited, and a new build replaces the old ----
  const site = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-offline-"));
  fs.cpSync(args.site, site, {recursive: true});
  // The build's step that writes the service worker, as a new build runs it.
  const rebuild = () => {
    const made = spawnSync(args.cmake, ["-DMODE=offline", `-DOUT=${path.join(site, "service-worker.js")}`,
      `-DTEMPLATE=${path.join(args.source, "web", "page", "service-worker.js")}`, `-DSITE=${site}`,
      "-P", path.join(args.source, "web", "tools", "assemble.cmake")], {encoding: "utf8"});
    assert.equal(made.status, 0, made.stderr);
    return cacheOf();
  };
  const cacheOf = () => fs.readFileSync(path.join(site, "service-worker.js"), "utf8").match(/const CACHE = "([^"]+)"/)[1];
  const kept = (p) => p.evaluate(() => caches.keys());
  let server = await t.serve(site);
  const port = new URL(server.origin).port;
  const served = await opened(`${server.origin}/index.html`);
  try {
    await narrates(served);
    assert.equal(fetched(served, "graphviz.js"), 0, "over http too, Graphviz not fetched at load");
    assert.equal(await served.evaluate(() => typeof window.lolexWorker), "undefined", "the page never runs the worker's script");
    await served.waitForFunction(() => navigator.serviceWorker.controller !== null, bound);
    assert.deepEqual(await kept(served), [cacheOf()], "one cache, this build's");
    // The server gone and the browser offline: the page reloads, narrates, draws.
    server.close();
    await served.setOfflineMode(true);
    await served.reload();
    await narrates(served);
    await drawn(served);
    assert.ok(await served.$eval("#graph", (g) => g.querySelectorAll("g.node").length > 0), "the graph drawn offline");
    count("offline checks");

    // A new build: a changed page, and the service worker that the build writes for it.
    const title = await served.title();
    fs.writeFileSync(path.join(site, "index.html"), fs.readFileSync(path.join(site, "index.html"), "utf8")
      .replace("<title>", "<title>A new build: "));
    const old = cacheOf(), renewed = rebuild();
    assert.notEqual(renewed, old, "a new build, a new cache");
    server = await t.serve(site, Number(port));
    await served.setOfflineMode(false);
    await served.reload();
    await narrates(served);
    assert.equal(await served.title(), "A new build: " + title, "online: the new page");
    assert.ok(await until(async () => JSON.stringify(await kept(served)) === JSON.stringify([renewed])),
              "the new build's cache, in place of the old");
    server.close();
    await served.setOfflineMode(true);
    await served.reload();
    await narrates(served);
    assert.equal(await served.title(), "A new build: " + title, "offline after the update: the new page, not the old");
    count("offline checks");
  } finally {
    await served.setOfflineMode(false);
    await served.evaluate(() => navigator.serviceWorker.getRegistrations()
      .then((all) => Promise.all(all.map((r) => r.unregister())))).catch(() => {});
    await served.close();
    server.close();
    fs.rmSync(site, {recursive: true, force: true});
  }

  // ---- The graph saved as SVG and PNG, for a slide ----
  const program = Buffer.from("HAI\nIM IN YR loop\n", "latin1");
  await t.setFile(program, "slide.lol");
  await t.waitForPane(t.native(program).output);
  await drawn(page);
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-graph-"));
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  const savedAs = async (button, name) => {
    await page.click(button);
    const file = path.join(downloads, name);
    assert.ok(await until(() => fs.existsSync(file) && fs.statSync(file).size > 0), `${name} saved`);
    // Written whole: its size stays from one look to the next.
    let size = -1;
    await until(() => { const now = fs.statSync(file).size; const same = now === size; size = now; return same; });
    return fs.readFileSync(file);
  };
  for (const whole of [false, true]) {
    if (whole) {
      const before = await page.$eval("#graph", (g) => Number(g.dataset.drawn));
      await page.click("#whole");
      await page.waitForFunction((n) => Number(document.getElementById("graph").dataset.drawn) > n, bound, before);
    }
    const svg = (await savedAs("#save-svg", "slide-automaton.svg")).toString("utf8");
    const png = await savedAs("#save-png", "slide-automaton.png");
    const {states, parsed} = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, "image/svg+xml");
      const ids = (root) => [...root.querySelectorAll("g.node")].map((n) => n.id).filter((id) => /^s\d+$/.test(id)).sort();
      const root = doc.documentElement;
      return {states: ids(document.getElementById("graph")),
              parsed: {error: doc.querySelector("parsererror") !== null, name: root.localName, ids: ids(doc),
                       width: Number(root.getAttribute("width")), height: Number(root.getAttribute("height")),
                       buttons: doc.querySelectorAll("[role], [tabindex]").length}};
    }, svg);
    assert.equal(parsed.error, false, "the SVG parses");
    assert.equal(parsed.name, "svg");
    assert.ok(states.length > 0);
    assert.deepEqual(parsed.ids, states, `the SVG holds the states shown (${whole ? "whole" : "walk"})`);
    assert.equal(parsed.buttons, 0, "the page's buttons left out");
    assert.ok(png.subarray(0, 8).equals(Buffer.from("89504e470d0a1a0a", "hex")), "a PNG");
    assert.equal(png.toString("latin1", 12, 16), "IHDR");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [parsed.width, parsed.height], "the PNG, of the graph's size");
    fs.rmSync(path.join(downloads, "slide-automaton.svg"));
    fs.rmSync(path.join(downloads, "slide-automaton.png"));
    count("graph export checks");
  }
  await page.click("#whole");
  await cdp.send("Browser.setDownloadBehavior", {behavior: "default"});
  await cdp.detach();
  fs.rmSync(downloads, {recursive: true});

  // ---- Printed: the panes, the explanation whole, the graph; no controls ----
  await page.setViewport({width: 1280, height: 600});
  const printed = () => page.evaluate(() => {
    const seen = (el) => el.getClientRects().length > 0;
    const token = document.getElementById("token");
    return {
      controls: [".toolbar", "#stepper", ".automaton-tools", "#messages"].filter((s) => seen(document.querySelector(s))),
      buttons: [...document.querySelectorAll("button, select")].filter((b) => seen(b) && !b.closest("table.rules"))
        .map((b) => b.id || b.textContent.trim()),
      panes: ["#drop", "#narration"].every((s) => document.querySelector(s).getBoundingClientRect().height > 50),
      cut: token.scrollHeight > token.clientHeight + 1,
      graph: seen(document.querySelector("#graph svg")),
    };
  });
  // On screen the explanation of the walk scrolls in its box: printed, none of it is cut.
  const onScreen = await printed();
  assert.equal(onScreen.cut, true, "on screen, the explanation scrolls");
  assert.ok(onScreen.buttons.length > 10, "on screen, the buttons");
  await page.emulateMediaType("print");
  try {
    assert.deepEqual(await printed(), {controls: [], buttons: [], panes: true, cut: false, graph: true}, "printed");
  } finally {
    await page.emulateMediaType(null);
  }
  count("print checks");
  // Narrow, where the explanation lies over the panes, folded away: printed, it is there whole.
  await page.setViewport({width: 700, height: 600});
  await page.click("#fold");
  assert.equal(await page.$eval("#token", (e) => e.getClientRects().length), 0, "folded on screen");
  await page.emulateMediaType("print");
  try {
    const narrow = await printed();
    assert.deepEqual([narrow.controls, narrow.buttons, narrow.cut], [[], [], false], "printed narrow");
    assert.ok(await page.$eval("#token", (e) => e.getClientRects().length > 0 && e.textContent.length > 0),
              "printed narrow, folded: the explanation");
  } finally {
    await page.emulateMediaType(null);
    await page.click("#fold");
  }
  count("print checks");
  await page.click("#show-automaton");
};
