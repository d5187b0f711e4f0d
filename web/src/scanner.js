// SPDX-License-Identifier: MIT
// The scanner, in a worker (lolex-worker.js, the program's own scanner in
// WebAssembly), and window.lolex, the page's scanner for scripts and tests.

// The rules of the README's table, in its order (the scanner's numbering).
export const RULES = ["dropped blank", "line comment", "block comment", "keyword phrase", "exit",
                      "word", "number", "copied byte", "unknown"];
// int32 per token, see web/entry.cpp: start, length, rule, report start,
// report length, the match's start, the length it kept, the length it matched.
export const FIELDS = 8;

// A page opened from file:// may not start a worker from a file: the worker
// starts from the text of lolexWorker (lolex-worker.js).
const worker = new Worker(URL.createObjectURL(
  new Blob(["(" + window.lolexWorker.toString() + ")()"], {type: "text/javascript"})));
const pending = new Map();
let nextId = 1;
worker.onmessage = (event) => {
  const {id, error, output, tokens, explanation} = event.data;
  const {resolve, reject} = pending.get(id);
  pending.delete(id);
  if (error !== undefined) reject(new Error(error)); else resolve({output, fields: tokens, explanation});
};

function ask(op, input, more = {}) {
  if (!(input instanceof Uint8Array)) return Promise.reject(new TypeError("lolex: the input must be a Uint8Array"));
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject});
    worker.postMessage({id, op, input, ...more});
  });
}

// The token of the README's table that holds byte `offset` of `input`, and
// every rule that matches where it starts: {start, length, rank,
// candidates: [{rank, length}], read, tried, plain}, or null (see worker.js).
export function explain(input, offset) {
  return ask("explain", input, {offset}).then((r) => r.explanation);
}

// The narration of `input`, and its tokens as FIELDS int32 each, from one scan.
export function scanFields(input) { return ask("tokens", input); }

// Token `i` of `fields` as an object.
export function tokenAt(fields, i) {
  const f = i * FIELDS;
  return {
    start: fields[f], length: fields[f + 1], rule: RULES[fields[f + 2]],
    report: {start: fields[f + 3], length: fields[f + 4]},
    // The scanner's match that the token came from: where it starts, the
    // bytes its action kept, and the bytes it matched before the action
    // gave some back.
    match: {start: fields[f + 5], length: fields[f + 6], matched: fields[f + 7]},
  };
}

export function tokenList(fields) {
  return Array.from({length: fields.length / FIELDS}, (_, i) => tokenAt(fields, i));
}

// The narration and token list of `input`.
export async function scan(input) {
  const r = await scanFields(input);
  return {output: r.output, tokens: tokenList(r.fields)};
}

// window.lolex; `input` gives the bytes in the editor.
export function installApi(input) {
  window.lolex = {
    rules: RULES.slice(0, 8),
    // The bytes that `lolex` writes for `input`, prompt line included.
    narrate: (bytes) => ask("narrate", bytes).then((r) => r.output),
    // The tokens of `input` in order: {start, length, rule, report: {start, length}, match}.
    tokens: (bytes) => scan(bytes).then((r) => r.tokens),
    // Both, from one scan.
    scan,
    // Which rules of the README's table match at the token holding a byte.
    explain,
    input,
  };
}
