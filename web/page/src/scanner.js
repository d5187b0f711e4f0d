// SPDX-License-Identifier: MIT
// The scanner, in a worker (lolex-worker.js, the program's own scanner in
// WebAssembly), and window.lolex, the page's scanner for scripts and tests.
import {say} from "./messages.js";
// The kinds of report that the scanner's actions make, numbered as the
// engine numbers them: the build writes them out of src/kinds.hpp.
import {KINDS} from "token-kinds";
export {KINDS};

// int32 per token, see web/engine/entry.cpp: start, length, kind, report start,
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
    const {id, error, broken, tooLarge, output, tokens, explanation, automaton, walk} = event.data;
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    watch();
    if (broken) {
      call.reject(new ScannerStopped(`lolex: the scanner failed (${error})`));
      stopped(`it failed: ${error}`);
    } else if (tooLarge) {
      call.reject(new RangeError(tooLargeText(tooLarge.narration
        ? `This program's narration is ${mib(tooLarge.narration)}: the page shows a narration of less than 512 MiB.`
        : `This program has ${tooLarge.tokens.toLocaleString("en")} tokens: the page holds at most 67,108,863.`)));
    } else if (error !== undefined) {
      call.reject(new Error(error));
    } else {
      call.resolve({output, fields: tokens, explanation, automaton, walk});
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

function post(op, input, more = {}) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject, bound: boundOf(input ? input.length : 0)});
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

const BLANK = KINDS.indexOf("dropped blank"), EXIT = KINDS.indexOf("exit");

// The match of the rule table that holds byte `offset`, in a scan's
// tokens: a run of blanks is a match for each blank, and `exit` is its
// four letters; null past the end, or after `exit`.
function matchAt(fields, offset) {
  const i = tokenIndexAt(fields, 0, offset);
  if (i < 0) return null;
  const f = i * FIELDS, kind = fields[f + 2];
  if (kind === BLANK) return {start: offset, length: 1};
  if (kind === EXIT) return offset < fields[f] + 4 ? {start: fields[f], length: 4} : null;
  return {start: fields[f], length: fields[f + 1]};
}

// The match of the rule table that holds byte `offset` of `input`, and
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

// Token `i` of `fields` as an object. `rule` is the old name of `kind`,
// kept for scripts written against 1.0 and removed in the next release.
export function tokenAt(fields, i) {
  const f = i * FIELDS, kind = KINDS[fields[f + 2]];
  return {
    start: fields[f], length: fields[f + 1], kind, rule: kind,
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

// ---- The automaton ------------------------------------------------------
// flex turns the teaching table's 37 rules into one deterministic automaton
// (full tables with equivalence classes); its scanner finds a match by
// walking it. Both come from the worker (web/engine/worker/, automaton.cpp).

let automatonAsked = null;

// The automaton: {states, start, classes, next, accept}.
//   states: its states are numbered 1 to `states`; row 0 of `next` and
//     accept[0] are flex's unused row.
//   start: the state where every walk begins (1).
//   classes[c]: the bytes of class c as ranges [[first, last], ...], for c
//     from 0 to 37 as flex numbers them. Class 0 is NUL alone, which flex
//     keeps for the end of its buffer; a NUL byte of the input is read as
//     the stand-in byte 0x01 (class 1), as the teaching table reads it.
//   next[state][class]: the state entered from `state` on a byte of
//     `class`; 0 or negative where there is no transition (flex jams).
//   accept[state]: the rank of the rule that the state accepts, or 0.
export function automaton() {
  if (!automatonAsked) {
    // Asked again after a call that a stopped worker left.
    automatonAsked = post("automaton").then((r) => r.automaton, (e) => { automatonAsked = null; throw e; });
  }
  return automatonAsked;
}

// The automaton's walk from byte `offset` of `input` (a match's start), as
// the scanner makes it, or null for an offset outside the input:
//   {start, length, rank: the match it finds (the same as explain()'s
//      winner at a match start),
//    steps: [{offset, byte, class, state, accept, standIn}], one for each
//      byte read with a transition: the byte, its class, the state entered
//      after it and the rank that state accepts (0: none); standIn when the
//      byte is a NUL, read as the stand-in 0x01,
//    count: how many steps the walk has; a walk of more than 512 steps
//      gives its first 256 and its last 256 in `steps`, the `folded` ones
//      between them left out after steps[foldedAfter] (folded 0 and
//      foldedAfter -1 when none is); every step's state is in
//    states: Int16Array(count), so step i (offset start + i) entered
//      states[i], which accepts automaton().accept[states[i]],
//    stop: {offset, reason: "jam" | "end", state, and for a jam byte, class,
//      standIn}: where the walk ended, the byte with no transition from
//      `state`, or the end of the input,
//    last: {state, offset, rank, step}: the last accepting state, where
//      its match ends (start + length) and the index of its step,
//    backup: stop.offset - last.offset, the bytes that flex gives back}
// With {build: "textbook"}, the walk of the textbook build's automaton
// (web/engine/textbook.l, the same rules written literally; its rank 37 is
// flex's default rule, which copies the byte), in its own worker.
export function walk(input, offset, {build = "teaching"} = {}) {
  if (build === "textbook") return askTextbook("walk", input, {start: offset, build}).then((r) => r.walk);
  return ask("walk", input, {start: offset}).then((r) => r.walk);
}

// ---- The textbook build -------------------------------------------------
// The rule table as a learner writes it (web/engine/textbook.l, flex's default
// tables), compiled into the same module, runs in a worker of its own:
// it takes time in the square of the input on long matches and on openers
// that never close, and the page's own scanner never waits for it.

let textbookWorker = null;
const textbookPending = new Map();

function askTextbook(op, input, more = {}) {
  if (!(input instanceof Uint8Array)) return Promise.reject(new TypeError("lolex: the input must be a Uint8Array"));
  if (!textbookWorker) {
    textbookWorker = new Worker(URL.createObjectURL(
      new Blob(["(" + window.lolexWorker.toString() + ")()"], {type: "text/javascript"})));
    textbookWorker.onmessage = (event) => {
      const {resolve, reject} = textbookPending.get(event.data.id);
      textbookPending.delete(event.data.id);
      if (event.data.error !== undefined) reject(new Error(event.data.error)); else resolve(event.data);
    };
  }
  return new Promise((resolve, reject) => {
    const id = nextId++;
    textbookPending.set(id, {resolve, reject});
    textbookWorker.postMessage({id, op, input, ...more});
  });
}

// The textbook build's narration of `input`, its scanner examining at most
// `limit` bytes (counted over every pass it makes; by default 10^8, about a
// second or two):
//   {output: its bytes, prompt line included (all of them, or those written
//      before it stopped),
//    matches: Int32Array, four for each match whose action ran, in order:
//      its start, length, rank (37: flex's default rule copied the byte)
//      and where its report begins in `output`,
//    examined: the bytes it examined,
//    stopped: null when the scan ended; otherwise {offset: where the match
//      in progress began (the input before it is narrated), examined,
//      error: "" where the bound stopped it, or flex's fatal message}}
export function textbook(input, {limit} = {}) {
  return askTextbook("textbook", input, limit === undefined ? {} : {limit}).then((r) => r.textbook);
}

// The textbook build beside lolex, in the textbook's worker: textbook()'s
// answer, with `lolex`, lolex's narration, and `difference`, where they
// first differ (null where they do not, as far as the textbook got):
//   {offset: the byte where the textbook's match begins,
//    output: the first byte of the narrations that differs,
//    kind: "match" (lolex's rule table finds another match at `offset`: a
//      block comment the textbook runs on to the last TLDR) or "report"
//      (the same match, reported otherwise: a comment printed only up to
//      its first NUL),
//    textbook: {start, length, rank}, its match there,
//    walks: {lolex, textbook}: walk(input, offset) of each automaton, from
//      which the page explains the difference}
// The matches before `offset` are the same in both, so their walks from
// `offset` start at the same place.
export function compare(input, {limit} = {}) {
  return askTextbook("compare", input, limit === undefined ? {} : {limit}).then((r) => r.textbook);
}

// The bytes that `lolex` writes for `input`; with {build: "textbook"} the
// textbook build's, or, past its bound, an Error whose `stopped` is
// textbook()'s, with the narration so far as `stopped.output`.
function narrate(input, {build = "lolex", limit} = {}) {
  if (build !== "textbook") return ask("narrate", input).then((r) => r.output);
  return textbook(input, {limit}).then((r) => {
    if (!r.stopped) return r.output;
    const e = new Error(`lolex: the textbook build stopped at byte ${r.stopped.offset}` +
                        (r.stopped.error ? `: ${r.stopped.error}` : ", past its bound"));
    e.stopped = {...r.stopped, output: r.output};
    throw e;
  });
}

// window.lolex; `input` gives the bytes in the editor.
export function installApi(input) {
  window.lolex = {
    // The kinds of token, in the engine's order; `rules` is their old name,
    // kept for scripts written against 1.0 and removed in the next release.
    kinds: KINDS.slice(),
    rules: KINDS.slice(),
    // The bytes that `lolex` writes for `input`, prompt line included;
    // with {build: "textbook"}, the textbook build's.
    narrate,
    // The tokens of `input` in order: {start, length, kind, report: {start, length}, match}.
    tokens: (bytes) => scan(bytes).then((r) => r.tokens),
    // Both, from one scan.
    scan,
    // Which ranked rules of the rule table match at the token holding a byte.
    explain,
    // The automaton of the rule table, and its walk from a match's start.
    automaton,
    walk,
    // The textbook build's narration, matches and how far it got, and
    // beside lolex's, with where they first differ.
    textbook,
    compare,
    input,
    // The scanner's worker, as it is now (for tests: one ended by its
    // terminate() is replaced, as one that the browser ends is).
    worker: () => worker,
  };
}
