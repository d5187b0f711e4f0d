// SPDX-License-Identifier: MIT
// The scanner, in a worker (lolex-worker.js, the program's own scanner in
// WebAssembly), and window.lolex, the page's scanner for scripts and tests.
import {say} from "./messages.js";

// The rules of the README's table, in its order (the scanner's numbering).
export const RULES = ["dropped blank", "line comment", "block comment", "keyword phrase", "exit",
                      "word", "number", "copied byte", "unknown"];
// int32 per token, see web/engine/entry.cpp: start, length, rule, report start,
// report length, the match's start, the length it kept, the length it matched.
export const FIELDS = 8;

// The largest program that the page scans; the program lolex reads any.
export const PROGRAM_LIMIT = 64 * 2 ** 20;
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(bytes < 10 * 2 ** 20 ? 1 : 0)} MiB`;
const tooLargeText = (what) => `${what} The program lolex itself reads programs of any size: lolex < program.lol`;

// ---- The worker, supervised ---------------------------------------------
//
// The worker answers in the order it was asked. The call it is working on
// must be answered within a bound that grows with its input's size (its
// start, a scan of any program and a browser that is slow or busy take
// far less); one that is not, an error in the worker, or a scanner that
// failed inside, ends the worker: every call waiting on it is rejected, the
// page says so, and a new worker takes its place. While nothing is asked,
// the worker is asked to answer now and then, so that one that the browser
// ended unseen is replaced before the next scan needs it.
const BOUND_MS = 30000, BOUND_MS_PER_MIB = 4000, IDLE_CHECK_MS = 5000;
const boundOf = (size) => BOUND_MS + BOUND_MS_PER_MIB * size / 2 ** 20;

// A page opened from file:// may not start a worker from a file: the worker
// starts from the text of lolexWorker (lolex-worker.js).
const workerUrl = URL.createObjectURL(
  new Blob(["(" + window.lolexWorker.toString() + ")()"], {type: "text/javascript"}));

// What rejects the calls that a worker which stopped did not answer.
export class ScannerStopped extends Error {}

let worker = null;
const pending = new Map();  // id -> {resolve, reject, bound}, in the order asked
let nextId = 1;
let watchdog = 0;
const restarted = [];  // callbacks told of each new worker

// Watches the call that the worker is working on: the first one waiting.
function watch() {
  clearTimeout(watchdog);
  const first = pending.values().next().value;
  if (first) watchdog = setTimeout(() => stopped(`it did not answer within ${Math.round(first.bound / 1000)} s`), first.bound);
}

function start() {
  worker = new Worker(workerUrl);
  worker.onmessage = (event) => {
    const {id, error, broken, tooLarge, output, tokens, explanation} = event.data;
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    watch();
    if (broken) {
      call.reject(new ScannerStopped(`lolex: the scanner failed (${error})`));
      stopped(`it failed: ${error}`);
    } else if (tooLarge) {
      call.reject(new RangeError(tooLargeText(`This program's narration is ${mib(tooLarge.narration)}: ` +
                                              `the page shows a narration of less than 512 MiB.`)));
    } else if (error !== undefined) {
      call.reject(new Error(error));
    } else {
      call.resolve({output, fields: tokens, explanation});
    }
  };
  worker.onerror = (event) => { event.preventDefault(); stopped(`an error in it: ${event.message || "unknown"}`); };
  worker.onmessageerror = () => stopped("a message from it could not be read");
}

// The worker stopped: why it is taken for stopped.
function stopped(why) {
  worker.terminate();
  clearTimeout(watchdog);
  const calls = [...pending.values()];
  pending.clear();
  for (const call of calls) call.reject(new ScannerStopped(`lolex: the scanner stopped before it answered (${why})`));
  say("worker", `The scanner stopped (${why}) and was started again.`);
  start();
  for (const callback of restarted) callback();
}

function post(op, input, more) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject, bound: boundOf(input.length)});
    if (pending.size === 1) watch();
    worker.postMessage({id, op, input, ...more});
  });
}

function ask(op, input, more = {}) {
  if (!(input instanceof Uint8Array)) return Promise.reject(new TypeError("lolex: the input must be a Uint8Array"));
  if (input.length > PROGRAM_LIMIT) {
    return Promise.reject(new RangeError(tooLargeText(
      `This program is ${mib(input.length)}: the page scans programs of up to ${mib(PROGRAM_LIMIT)}.`)));
  }
  return post(op, input, more);
}

start();
setInterval(() => {
  if (pending.size === 0 && document.visibilityState === "visible") post("ping", new Uint8Array(0), {}).catch(() => {});
}, IDLE_CHECK_MS);

// `callback` is called after each new worker has taken the place of one
// that stopped.
export function onRestart(callback) { restarted.push(callback); }

// Token i's range in a pane: the program's bytes (side 0) or the
// narration's (side 3, the report).
export const fromOf = (fields, side, i) => fields[i * FIELDS + side];
export const lengthOf = (fields, side, i) => fields[i * FIELDS + side + 1];
export const tokenCount = (fields) => (fields ? fields.length / FIELDS : 0);

// The first token whose range ends after `pos` (or their count).
export function firstEndingAfter(fields, side, pos) {
  let lo = 0, hi = tokenCount(fields);
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (fromOf(fields, side, mid) + lengthOf(fields, side, mid) <= pos) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The token whose range holds `pos`, or -1.
export function tokenIndexAt(fields, side, pos) {
  const i = firstEndingAfter(fields, side, pos);
  return i < tokenCount(fields) && fromOf(fields, side, i) <= pos ? i : -1;
}

// The scan that explain() reads its tokens from: the last one asked for.
let lastScan = null;

// The narration of `input`, and its tokens as FIELDS int32 each, from one scan.
export async function scanFields(input) {
  const r = await ask("tokens", input);
  lastScan = {input, fields: r.fields};
  return r;
}

const BLANK = RULES.indexOf("dropped blank"), EXIT = RULES.indexOf("exit");

// The match of the README's table that holds byte `offset`, in a scan's
// tokens: a run of blanks is a match for each blank, and `exit` is its
// four letters; null past the end, or after `exit`.
function matchAt(fields, offset) {
  const i = tokenIndexAt(fields, 0, offset);
  if (i < 0) return null;
  const f = i * FIELDS, rule = fields[f + 2];
  if (rule === BLANK) return {start: offset, length: 1};
  if (rule === EXIT) return offset < fields[f] + 4 ? {start: fields[f], length: 4} : null;
  return {start: fields[f], length: fields[f + 1]};
}

// The match of the README's table that holds byte `offset` of `input`, and
// every rule that matches where it starts: {start, length, rank,
// candidates: [{rank, length}], read, tried, plain} (see worker.js), or
// null where no match holds the byte.
export async function explain(input, offset) {
  const fields = lastScan && lastScan.input === input ? lastScan.fields : (await scanFields(input)).fields;
  const match = matchAt(fields, offset);
  if (!match) return null;
  const r = await ask("explain", input, {start: match.start});
  return {...match, ...r.explanation};
}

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
    // The scanner's worker, as it is now (for tests: one ended by its
    // terminate() is replaced, as one that the browser ends is).
    worker: () => worker,
  };
}
