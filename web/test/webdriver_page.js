// SPDX-License-Identifier: MIT
// WebKitGTK for the browser test: its MiniBrowser through WebKitWebDriver,
// which speaks classic WebDriver (no BiDi, so puppeteer cannot drive it),
// with selenium-webdriver as the client. launch() gives a browser whose
// pages have the part of puppeteer's Page that the main checks use:
// evaluate, waitForFunction, waitForSelector, $$eval, $eval, click, focus,
// keyboard, setViewport, setDefaultTimeout, goto, close. Classic WebDriver
// tells of no page errors, console messages or requests; a page opened
// from a file is opened from a copy of its folder whose page records what
// it and its workers write to the console as errors and warnings (and the
// errors that it throws), which on("console") hears at each call into the
// page. Requests stay unheard.
"use strict";
const {spawn} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {fileURLToPath, pathToFileURL} = require("node:url");
const net = require("node:net");
const {Builder, By, Key} = require("selenium-webdriver");

const KEYS = {Control: Key.CONTROL, Shift: Key.SHIFT, Alt: Key.ALT, Backspace: Key.BACK_SPACE, Tab: Key.TAB,
              Enter: Key.ENTER, "\n": Key.ENTER, Escape: Key.ESCAPE, Home: Key.HOME, End: Key.END,
              ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN};
const keyOf = (name) => KEYS[name] || name;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Keyboard {
  constructor(driver) { this.driver = driver; }
  down(key) { return this.driver.actions().keyDown(keyOf(key)).perform(); }
  up(key) { return this.driver.actions().keyUp(keyOf(key)).perform(); }
  press(key) { return this.driver.actions().keyDown(keyOf(key)).keyUp(keyOf(key)).perform(); }
  async type(text) { for (const c of text) await this.press(c); }
}

// Run first in a page: what it and the workers that it starts write with
// console.error and console.warn, and the errors that it throws, are kept
// in window.consoleHeard as [type, text] until read. A worker runs its
// script after a prelude of the same kind, which sends what it writes to
// the page in a message that the page's own listeners never see.
function recordConsole() {
  const heard = window.consoleHeard = [];
  const text = (parts) => parts.map(String).join(" ");
  for (const type of ["error", "warn"]) {
    const write = console[type];
    console[type] = function (...parts) { heard.push([type, text(parts)]); return write.apply(this, parts); };
  }
  addEventListener("error", (event) => heard.push(["error", `uncaught: ${event.message}`]));
  addEventListener("unhandledrejection", (event) => heard.push(["error", `unhandled rejection: ${event.reason}`]));
  const prelude = `for (const type of ["error", "warn"]) {
    const write = console[type];
    console[type] = function (...parts) { postMessage({consoleHeard: [type, parts.map(String).join(" ")]}); return write.apply(this, parts); };
  }\n`;
  window.Worker = class extends window.Worker {
    constructor(url, options) {
      const script = `${prelude}importScripts(${JSON.stringify(new URL(url, location.href).href)});`;
      super(URL.createObjectURL(new Blob([script], {type: "text/javascript"})), options);
      this.addEventListener("message", (event) => {
        if (!event.data?.consoleHeard) return;
        event.stopImmediatePropagation();
        heard.push(event.data.consoleHeard);
      });
    }
  };
}

// A copy of each folder of a page opened, whose pages run recordConsole
// first; removed when the test ends.
const copies = new Map();
process.on("exit", () => { for (const copy of copies.values()) fs.rmSync(copy, {recursive: true, force: true}); });
function recorded(url) {
  if (!url.startsWith("file:")) return url;
  const {pathname, search, hash} = new URL(url), file = fileURLToPath(`file://${pathname}`), folder = path.dirname(file);
  if ([...copies.values()].some((copy) => folder === copy)) return url;
  if (!copies.has(folder)) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-page-"));
    fs.cpSync(folder, copy, {recursive: true});
    copies.set(folder, copy);
  }
  const copied = path.join(copies.get(folder), path.basename(file));
  const page = fs.readFileSync(copied, "utf8");
  const first = `<script>(${recordConsole})();</script>`;
  if (!page.includes(first)) fs.writeFileSync(copied, page.replace(/<head>/i, (head) => `${head}\n${first}`));
  return pathToFileURL(copied).href + search + hash;
}

class Page {
  constructor(driver) {
    this.driver = driver; this.keyboard = new Keyboard(driver); this.timeout = 30000; this.hearing = [];
  }
  // Only "console" is heard: what the page recorded, at each call into it.
  on(event, listener) { if (event === "console") this.hearing.push(listener); }
  // The bound of a wait that names none (puppeteer's 30 s unless set).
  setDefaultTimeout(ms) { this.timeout = ms; }
  goto(url) { return this.driver.get(recorded(url)); }
  // A function's source, run in the page with `args`; its value, once a
  // promise that it returns settles, as JSON (which leaves out what is
  // undefined, as puppeteer does, where WebDriver would give null). What
  // the page recorded of its console is handed to the listeners.
  async run(source, args) {
    const answer = JSON.parse(await this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const heard = () => window.consoleHeard ? window.consoleHeard.splice(0) : [];
      Promise.resolve().then(() => (${source}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done(JSON.stringify({value, heard: heard()})),
              (e) => done(JSON.stringify({error: String(e && e.stack || e), heard: heard()})));`,
      ...args));
    for (const [type, text] of answer.heard) {
      for (const listener of this.hearing) listener({type: () => type, text: () => text});
    }
    if (answer.error !== undefined) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  }
  evaluate(fn, ...args) { return this.run(String(fn), args); }
  $$eval(selector, fn, ...args) {
    return this.run(`(selector, ...rest) => (${fn})([...document.querySelectorAll(selector)], ...rest)`, [selector, ...args]);
  }
  $eval(selector, fn, ...args) {
    return this.run(`(selector, ...rest) => (${fn})(document.querySelector(selector), ...rest)`, [selector, ...args]);
  }
  // Until `fn` gives a true value, asked every `polling` ms, for at most
  // `timeout` ms (the page's default unless said).
  async waitForFunction(fn, {timeout = this.timeout, polling = 50} = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${String(fn).slice(0, 80)}`);
      await pause(typeof polling === "number" ? polling : 50);
    }
  }
  waitForSelector(selector, options) {
    return this.waitForFunction((s) => document.querySelector(s) !== null, options, selector);
  }
  async click(selector) { await (await this.driver.findElement(By.css(selector))).click(); }
  focus(selector) { return this.evaluate((s) => document.querySelector(s).focus(), selector); }
  setViewport({width, height}) { return this.driver.manage().window().setRect({width, height}); }
  close() { return this.driver.quit(); }
}

// A port that no one listens on, for the driver.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().on("error", reject);
    server.listen(0, "127.0.0.1", () => { const {port} = server.address(); server.close(() => resolve(port)); });
  });
}

// The processes started here end when the test does, however it ends.
const started = new Set();
process.on("exit", () => { for (const child of started) child.kill(); });
function start(program, options, args) {
  const child = spawn(program, options, args);
  started.add(child);
  child.on("exit", () => started.delete(child));
  return child;
}

// A virtual display (Xvfb), for MiniBrowser has no headless mode: the
// server picks a free display itself and writes its number to fd 3.
async function display() {
  const server = start("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                       {stdio: ["ignore", "ignore", "inherit", "pipe"]});
  const exited = new Promise((resolve) => server.on("exit", resolve));
  let written = "";
  const number = await new Promise((resolve, reject) => {
    server.stdio[3].on("data", (d) => { written += d; if (written.includes("\n")) resolve(written.trim()); });
    server.on("exit", () => reject(new Error("Xvfb ended before it had a display")));
    server.on("error", reject);
  });
  return {name: `:${number}`, end: async () => { server.kill(); await exited; }};
}

// A driver of its own at `driver` on display `on`: its address, and how to
// end it.
async function service(driver, on) {
  const port = await freePort();
  const child = start(driver, [`--port=${port}`], {stdio: ["ignore", "inherit", "inherit"], env: {...process.env, DISPLAY: on}});
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const server = `http://127.0.0.1:${port}`;
  // Until it answers (or ends): a bound that only ends a hang.
  for (let tries = 0; ; tries++) {
    if (child.exitCode !== null || tries > 1200) throw new Error(`${driver} does not answer at ${server}`);
    if (await fetch(`${server}/status`).then((r) => r.ok, () => false)) break;
    await pause(100);
  }
  return {server, end: async () => { child.kill(); await exited; }};
}

// The driver at `driver`, starting `browser` (MiniBrowser) on a display of
// its own. A driver has one session at a time: the browser has one page,
// and a context (a browser that keeps nothing) is another driver with its
// own.
async function launch({driver, browser}) {
  const screen = await display();
  const context = async () => {
    const {server, end} = await service(driver, screen.name);
    const pages = [];
    return {
      async newPage() {
        const session = await new Builder().usingServer(server).withCapabilities({
          browserName: "MiniBrowser", "webkitgtk:browserOptions": {binary: browser, args: ["--automation"]},
        }).build();
        await session.manage().setTimeouts({script: 10 * 60 * 1000});
        pages.push(new Page(session));
        return pages[pages.length - 1];
      },
      async close() {
        for (const page of pages.splice(0)) await page.close().catch(() => {});
        await end();
      },
    };
  };
  const first = await context();
  return {newPage: first.newPage, createBrowserContext: context,
          async close() { await first.close(); await screen.end(); }};
}

module.exports = {launch};
