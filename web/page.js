// SPDX-License-Identifier: MIT
// The page: an editor holding the program's bytes exactly, the narration of
// the program's own scanner (in a worker), and what each token is and why.
"use strict";

// ---- The scanner, in a worker ---------------------------------------------

// The rules of the README's table, in its order (the scanner's numbering).
const RULES = ["dropped blank", "line comment", "block comment", "keyword phrase", "exit",
               "word", "number", "copied byte", "unknown"];
const FIELDS = 8;  // int32 per token, see web/entry.cpp
const PROMPT = new TextEncoder().encode("Enter String: \n");

// A page opened from file:// may not start a worker from a file: the worker
// starts from the text of lolexWorker (lolex-worker.js).
const worker = new Worker(URL.createObjectURL(
  new Blob(["(" + lolexWorker.toString() + ")()"], {type: "text/javascript"})));
const pending = new Map();
let nextId = 1;
worker.onmessage = (event) => {
  const {id, error, output, tokens, explanation} = event.data;
  const {resolve, reject} = pending.get(id);
  pending.delete(id);
  if (error !== undefined) reject(new Error(error)); else resolve({output, tokens, explanation});
};

function ask(op, input, more = {}) {
  if (!(input instanceof Uint8Array)) return Promise.reject(new TypeError("lolex: the input must be a Uint8Array"));
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject});
    worker.postMessage({id, op, input, ...more});
  });
}

function tokenList(fields) {
  const list = [];
  for (let i = 0; i < fields.length; i += FIELDS) {
    list.push({
      start: fields[i], length: fields[i + 1], rule: RULES[fields[i + 2]],
      report: {start: fields[i + 3], length: fields[i + 4]},
      // The scanner's match that the token came from: where it starts, the
      // bytes its action kept, and the bytes it matched before the action
      // gave some back.
      match: {start: fields[i + 5], length: fields[i + 6], matched: fields[i + 7]},
    });
  }
  return list;
}

window.lolex = {
  rules: RULES.slice(0, 8),
  // The bytes that `lolex` writes for `input`, prompt line included.
  narrate: (input) => ask("narrate", input).then((r) => r.output),
  // The tokens of `input` in order: {start, length, rule, report: {start, length}, match}.
  tokens: (input) => ask("tokens", input).then((r) => tokenList(r.tokens)),
  // Both, from one scan.
  scan: (input) => ask("tokens", input).then((r) => ({output: r.output, tokens: tokenList(r.tokens)})),
  // The token of the README's table that holds byte `offset`, and every
  // rule that matches where it starts: {start, length, rank, candidates:
  // [{rank, length}], read, tried, plain}, or null (see worker.js).
  explain: (input, offset) => ask("explain", input, {offset}).then((r) => r.explanation),
  // The bytes in the editor.
  input: () => bytes.slice(),
};

// ---- Bytes and characters -------------------------------------------------

// The editor holds one character per byte, so that a position in its text
// is a position in the bytes: printable ASCII and the line feed are
// themselves; every other byte b is U+0100 + b, a character one cell wide
// in a monospaced font, drawn with its symbol over it (see .sym).
function hex(b) { return b.toString(16).toUpperCase().padStart(2, "0"); }
function special(b) { return b !== 0x0a && (b < 0x20 || b > 0x7e); }
// NUL, tab and carriage return have symbols of their own (in fonts that
// every system has); every other such byte shows its value in hexadecimal.
const SYMBOLS = {0x00: "∅", 0x09: "→", 0x0d: "↵"};
function symbolOf(b) { return SYMBOLS[b] || hex(b); }
const charOf = [];
const byteOf = new Map();
for (let b = 0; b < 256; b++) {
  charOf[b] = special(b) ? String.fromCharCode(0x100 + b) : String.fromCharCode(b);
  byteOf.set(charOf[b], b);
  if (SYMBOLS[b]) byteOf.set(SYMBOLS[b], b);  // typing ∅, → or ↵ types the byte
}

function textOf(input) {
  let text = "";
  for (let i = 0; i < input.length; i += 8192)
    text += String.fromCharCode(...Array.from(input.subarray(i, i + 8192), (b) => charOf[b].charCodeAt(0)));
  return text;
}

// The bytes of the editor's text: its own characters give their bytes back,
// anything else typed or pasted gives its UTF-8 bytes.
const utf8 = new TextEncoder();
function bytesOf(text) {
  const out = [];
  for (const c of text) {
    const b = byteOf.get(c);
    if (b !== undefined) out.push(b); else out.push(...utf8.encode(c));
  }
  return Uint8Array.from(out);
}

function escapeHtml(s) { return s.replace(/[&<>"]/g, (c) => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"})[c]); }

// The editor's backdrop: characters as in the textarea, a symbol cell for
// each special byte.
function editorHtml(input, from, to) {
  let html = "", plain = "";
  for (let i = from; i < to; i++) {
    const b = input[i];
    if (!special(b)) { plain += charOf[b]; continue; }
    html += escapeHtml(plain); plain = "";
    // A value in hexadecimal stands in its cell as two digits, one over the other.
    const symbol = SYMBOLS[b] || hex(b)[0] + "\n" + hex(b)[1];
    html += `<span class="sym${SYMBOLS[b] ? "" : " hex"}" data-s="${symbol}">${charOf[b]}</span>`;
  }
  return html + escapeHtml(plain);
}

// The narration pane: bytes as text, symbols for special bytes.
function narrationHtml(output, from, to) {
  let html = "", plain = "";
  for (let i = from; i < to; i++) {
    const b = output[i];
    if (!special(b)) { plain += String.fromCharCode(b); continue; }
    html += escapeHtml(plain); plain = "";
    html += !SYMBOLS[b] ? `<span class="hex" title="byte 0x${hex(b)}">⟨${hex(b)}⟩</span>`
                      : `<span class="sym" title="byte 0x${hex(b)}">${symbolOf(b)}</span>`;
  }
  return html + escapeHtml(plain);
}

// A snippet of bytes for the token panel; blanks at its edges show as ␣.
function shown(input, from, to, most = 40) {
  const cut = to - from > most;
  const html = narrationHtml(input, from, cut ? from + most : to)
    .replace(/^ +| +$/g, (blanks) => "␣".repeat(blanks.length))
    .replace(/\n/g, '<span class="sym" title="line feed">¶</span>');
  return `<code>${html}</code>${cut ? ` … (${to - from} bytes)` : ""}`;
}

// ---- The page ---------------------------------------------------------------

const editor = document.getElementById("editor");
const backdrop = document.getElementById("backdrop");
const narration = document.getElementById("narration");
const info = document.getElementById("token");
const examples = document.getElementById("example");
const sizeNote = document.getElementById("size");
// Above this size the panes show the text without a span per token.
const MOST_FOR_TOKENS = 256 * 1024;

let bytes = new Uint8Array(0);
let scan = null;        // {input, output, tokens} of the bytes shown
let version = 0;        // of `bytes`; a scan for an older version is dropped
let current = -1;       // the token pointed at
let explaining = 0;     // counts explanations begun; a later one replaces it

function tokenSpans(input, tokens, render, range, cls) {
  let html = "";
  tokens.forEach((t, i) => {
    const [from, to] = range(t);
    const empty = from === to ? " empty" : "";
    html += `<span class="${cls}${empty}" data-t="${i}">${render(input, from, to)}</span>`;
  });
  return html;
}

function render() {
  const whole = scan && scan.input === bytes && bytes.length <= MOST_FOR_TOKENS;
  if (whole) {
    backdrop.innerHTML = tokenSpans(bytes, scan.tokens, editorHtml, (t) => [t.start, t.start + t.length], "tok") + "\n";
    narration.innerHTML = `<span class="prompt">${narrationHtml(scan.output, 0, PROMPT.length)}</span>` +
      tokenSpans(scan.output, scan.tokens, narrationHtml, (t) => [t.report.start, t.report.start + t.report.length], "rep");
  } else {
    backdrop.innerHTML = editorHtml(bytes, 0, bytes.length) + "\n";
    if (scan && scan.input === bytes) narration.innerHTML = narrationHtml(scan.output, 0, scan.output.length);
  }
  syncScroll();
  current = -1;
  explaining++;  // an explanation on its way is of tokens no longer shown
}

function syncScroll() {
  backdrop.scrollTop = editor.scrollTop;
  backdrop.scrollLeft = editor.scrollLeft;
}

async function rescan() {
  const mine = ++version;
  const input = bytes;
  sizeNote.textContent = `${input.length} bytes` +
    (input.length > MOST_FOR_TOKENS ? " (too large to point at tokens)" : "");
  try {
    // A large program is only narrated: its panes show no tokens.
    const result = input.length <= MOST_FOR_TOKENS ? await window.lolex.scan(input)
                                                    : {output: await window.lolex.narrate(input), tokens: []};
    if (mine !== version) return;
    scan = {input, output: result.output, tokens: result.tokens};
  } catch (e) {
    if (mine !== version) return;
    scan = null;
    narration.textContent = "lolex stopped: " + e.message;
  }
  render();
  pointAtCaret();
  document.body.dataset.scanned = String(version);  // for tests: the panes show this version
}

function setBytes(input) {
  bytes = input;
  editor.value = textOf(input);
  editor.setSelectionRange(0, 0);
  render();
  rescan();
}

editor.addEventListener("input", () => {
  const text = editor.value;
  const caret = editor.selectionStart;
  bytes = bytesOf(text);
  // Characters typed that are not the editor's own become their bytes.
  const own = textOf(bytes);
  if (own !== text) {
    const at = bytesOf(text.slice(0, caret)).length;
    editor.value = own;
    editor.setSelectionRange(at, at);
  }
  render();
  rescan();
});
editor.addEventListener("scroll", syncScroll);

// ---- Pointing at a token ----------------------------------------------------

function tokenAt(position) {
  if (!scan || scan.input !== bytes) return -1;
  const tokens = scan.tokens;
  let lo = 0, hi = tokens.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const t = tokens[mid];
    if (position < t.start) hi = mid - 1;
    else if (position >= t.start + t.length) lo = mid + 1;
    else return mid;
  }
  return -1;
}

function pointAtCaret() {
  if (document.activeElement !== editor) return;
  const at = editor.selectionStart;
  let i = tokenAt(at);
  if (i < 0 && at > 0) i = tokenAt(at - 1);
  if (i >= 0) point(i);
}

function point(i) {
  if (i === current || !scan) return;
  for (const on of document.querySelectorAll(".on")) on.classList.remove("on");
  current = i;
  if (i < 0) return;
  for (const el of document.querySelectorAll(`[data-t="${i}"]`)) el.classList.add("on");
  const rep = narration.querySelector(`[data-t="${i}"]`);
  if (rep && !mouseInNarration) rep.scrollIntoView({block: "nearest", inline: "nearest"});
  explain(i);
}

let mouseInNarration = false;
editor.addEventListener("mousemove", (event) => {
  // The textarea lies over the backdrop's token spans.
  for (const el of document.elementsFromPoint(event.clientX, event.clientY)) {
    if (el.classList && el.classList.contains("tok")) { point(Number(el.dataset.t)); return; }
    const up = el.closest && el.closest(".tok");
    if (up) { point(Number(up.dataset.t)); return; }
  }
});
narration.addEventListener("mouseover", (event) => {
  const el = event.target.closest("[data-t]");
  mouseInNarration = true;
  if (el) point(Number(el.dataset.t));
  mouseInNarration = false;
});
for (const type of ["keyup", "click", "focus"]) editor.addEventListener(type, pointAtCaret);
document.addEventListener("selectionchange", pointAtCaret);

// ---- Why a rule won ---------------------------------------------------------

const ABOUT = {
  "dropped blank": "Spaces and tabs are dropped: the scanner prints nothing for them",
  "line comment": "A line comment is <code>BTW</code> up to its line feed, reported whole after <code>Single line comments </code>",
  "block comment": "A block comment is <code>OBTW</code> through the first <code>TLDR</code> that a line break follows, reported whole after <code>Multiple line comments </code>",
  "keyword phrase": "A keyword phrase is one of thirty fixed phrases: it prints its description, never itself",
  "exit": "The word <code>exit</code> ends the scan: nothing after it is read",
  "word": "A word is a run of ASCII letters, reported after <code>String Literals </code>",
  "number": "A number is a run of ASCII digits, reported after <code>Number Literals </code>",
  "copied byte": "A byte that no other rule starts with is copied as it is",
  "unknown": "The page cannot name what this action did",
};
// Rules whose match is a run of one class of bytes: a run cut short by the
// end of a shorter input is no match of the whole input.
const RUNS = {"word": /[A-Za-z]/, "number": /[0-9]/, "dropped blank": /[ \t]/};
const isLetters = (input, from, to) => to > from && [...input.subarray(from, to)].every((b) => RUNS.word.test(String.fromCharCode(b)));

// The rules that also match at a token's start, found by the scanner: the
// first token of each shorter prefix of the token, when the same rule
// matches that much of the whole input.
async function competitors(input, t) {
  const most = Math.min(t.length - 1, 64);
  const prefixes = [];
  for (let k = 1; k <= most; k++) prefixes.push(window.lolex.scan(input.slice(t.start, t.start + k)));
  const found = [];
  (await Promise.all(prefixes)).forEach((r, index) => {
    const k = index + 1;
    const first = r.tokens[0];
    if (!first || first.length !== k) return;
    if (first.rule === t.rule && first.rule !== "keyword phrase") return;
    const run = RUNS[first.rule];
    if (run && t.start + k < input.length && run.test(String.fromCharCode(input[t.start + k]))) return;
    found.push({rule: first.rule, length: k, output: r.output, report: first.report});
  });
  return found.reverse();  // longest first
}

async function explain(i) {
  const mine = ++explaining;
  const {input, output, tokens} = scan;
  const t = tokens[i];
  const end = t.rule === "exit" ? t.start + 4 : t.start + t.length;
  const length = end - t.start;
  const lines = [];
  const bytesAt = length === 1 ? `byte ${t.start}` : `bytes ${t.start} to ${end - 1}`;
  lines.push(`<span class="rule">${t.rule}</span>: ${shown(input, t.start, end)}, ${bytesAt}` +
    (t.report.length ? ` → ${shown(output, t.report.start, t.report.start + t.report.length)}` : ", prints nothing") + ".");
  lines.push(`${ABOUT[t.rule]}.`);
  info.innerHTML = lines.map((l) => `<p>${l}</p>`).join("");

  const why = [];
  const others = await competitors(input, t.rule === "exit" ? {...t, length} : t);
  if (mine !== explaining) return;
  for (const c of others) {
    const said = c.report.length ? ` (${shown(c.output, c.report.start, c.report.start + c.report.length)})` : "";
    why.push(`It is longer than the ${c.rule} ${shown(input, t.start, t.start + c.length)}${said}, which matches ` +
      `${c.length} of its ${length} bytes: the longest match wins.`);
  }
  if ((t.rule === "keyword phrase" || t.rule === "exit") && isLetters(input, t.start, end))
    why.push(`The word rule matches the same ${length} letters; the ${t.rule === "exit" ? "exit rule" : "phrase"} ` +
      `is listed before the word rule, so it wins.`);
  const m = t.match;
  if (m.matched > m.length && t.start === m.start) {
    const opener = /^O?BTW$/.test(String.fromCharCode(...input.subarray(t.start, end)));
    why.push(`The scanner matched ${shown(input, m.start, m.start + m.matched)} here, the start of ` +
      `${opener ? "a comment that never closes" : "a phrase cut short"}: ` +
      `its rule reports the first word and scans the rest again.`);
  } else if (m.length > t.length && t.rule !== "exit") {
    why.push(`It was scanned in one match, ${shown(input, m.start, m.start + m.length)}: one row of the rule ` +
      `file takes a token and what follows it, and its action reports each part as its own rule would.`);
  }
  if (!others.length && why.length === 0 && t.rule !== "exit") why.push("No other rule matches here.");
  if (t.rule === "exit" && t.length > 4) why.push(`The ${t.length - 4} bytes after it are never read.`);
  info.innerHTML += why.map((l) => `<p>${l}</p>`).join("");
}

// ---- Examples, files, saving --------------------------------------------------

function fromHex(text) {
  const out = new Uint8Array(text.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(text.substr(2 * i, 2), 16);
  return out;
}
for (const example of window.lolexExamples) {
  const option = document.createElement("option");
  option.value = example.name;
  option.textContent = example.name;
  examples.append(option);
}
examples.addEventListener("change", () => {
  const example = window.lolexExamples.find((e) => e.name === examples.value);
  if (example) setBytes(fromHex(example.hex));
});

async function openFile(file) {
  if (!file) return;
  setBytes(new Uint8Array(await file.arrayBuffer()));
  examples.value = "";
}
document.getElementById("open").addEventListener("change", (event) => openFile(event.target.files[0]));
const drop = document.getElementById("drop");
drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("dragging"); });
drop.addEventListener("dragleave", () => drop.classList.remove("dragging"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("dragging");
  openFile(event.dataTransfer.files[0]);
});
document.getElementById("save").addEventListener("click", () => {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
  link.download = "program.lol";
  link.click();
  URL.revokeObjectURL(link.href);
});

examples.value = "hello.lol";
setBytes(fromHex(window.lolexExamples.find((e) => e.name === "hello.lol").hex));
