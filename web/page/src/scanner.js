// SPDX-License-Identifier: MIT
// The scanner, in a worker (lolex-worker.js, the program's own scanner in
// WebAssembly), and window.lolex, the page's scanner for scripts and tests.
import {say} from "./messages.js";
import {createWorkerClient} from "./worker-client.js";
import {workerSpawner} from "./worker-script.js";
import {loadScript} from "./load-script.js";
import {KINDS, tokenList, matchAt, joined} from "./tokens.js";
import {teachingTable, construct, tokensUnder, narrateUnder} from "./construction.js";

export {KINDS, FIELDS, fromOf, lengthOf, tokenCount, firstEndingAfter, tokenIndexAt, tokenAt, tokenList}
  from "./tokens.js";
export {ScannerStopped} from "./worker-client.js";

// The largest program that the page scans; the program lolex reads any.
export const PROGRAM_LIMIT = 64 * 2 ** 20;
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(bytes < 10 * 2 ** 20 ? 1 : 0)} MiB`;
const tooLargeText = (what) => `${what} The program lolex itself reads programs of any size: lolex < program.lol`;

// ---- The worker, supervised ------------------------------------------
//
// The scanner's worker and the textbook build's are each supervised as
// worker-client.js says. While nothing is asked, the scanner's worker is
// asked to answer now and then, so that one that the browser ended unseen
// is replaced before the next scan needs it.
const IDLE_CHECK_MS = 5000;

// The workers start from lolex-worker.js, fetched once (worker-script.js).
const spawn = workerSpawner({
  location, Worker, load: () => loadScript("lolex-worker.js").then(() => window.lolexWorker),
  blobUrl: (text) => URL.createObjectURL(new Blob([text], {type: "text/javascript"})),
});

const lolexWorker = createWorkerClient({
  spawn, name: "scanner", say,
  refuse: ({tooLarge}) => tooLarge && new RangeError(tooLargeText(tooLarge.narration
    ? `This program's narration is ${mib(tooLarge.narration)}: the page shows a narration of less than 512 MiB.`
    : `This program has ${tooLarge.tokens.toLocaleString("en")} tokens: the page holds at most 67,108,863.`)),
});

// After a scan of a large program a worker's module keeps the memory it
// grew to (the input, and the textbook build's matches and narration),
// so the worker is replaced once no call waits.
const LARGE = 16 * 2 ** 20;
const GROWING = new Set(["narrate", "tokens", "textbook", "compare"]);
const renewed = (client, op, input) => (answer) => {
  if (GROWING.has(op) && input && input.length > LARGE) client.renew();
  return answer;
};

const post = (op, input, more = {}) => lolexWorker.post(op, input, more).then(renewed(lolexWorker, op, input))
  .then(({output, tokens, moreTokens, explanation, automaton, walk}) =>
    ({output, fields: tokens && joined(tokens, moreTokens), explanation, automaton, walk}));

// A call on the bytes `input`, refused before it is asked where the input
// is no program or (`limited`) larger than the page scans.
function checked(input, call, limited = true) {
  if (!(input instanceof Uint8Array)) return Promise.reject(new TypeError("lolex: the input must be a Uint8Array"));
  if (limited && input.length > PROGRAM_LIMIT) {
    return Promise.reject(new RangeError(tooLargeText(
      `This program is ${mib(input.length)}: the page scans programs of up to ${mib(PROGRAM_LIMIT)}.`)));
  }
  return call();
}
const ask = (op, input, more = {}) => checked(input, () => post(op, input, more));

lolexWorker.start();
setInterval(() => {
  if (lolexWorker.idle() && document.visibilityState === "visible") post("ping", new Uint8Array(0), {}).catch(() => {});
}, IDLE_CHECK_MS);

// `callback` is called after each new worker has taken the place of one
// that stopped.
export const onRestart = lolexWorker.onRestart;

// The scan that explain() reads its tokens from: the last one asked for.
let lastScan = null;

// The narration of `input`, and its tokens as FIELDS int32 each, from one scan.
export async function scanFields(input) {
  const r = await ask("tokens", input);
  lastScan = {input, fields: r.fields};
  return r;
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

const textbookWorker = createWorkerClient({spawn, name: "textbook build", key: "textbook-worker", say});
const askTextbook = (op, input, more = {}) =>
  checked(input, () => textbookWorker.post(op, input, more).then(renewed(textbookWorker, op, input)), false);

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
//      error: "" where the bound or a limit stopped it, or flex's fatal
//      message, limit: null, or the page's limit that it reached: {matches:
//      the most matches it keeps} or {narration: the longest narration it
//      shows, in bytes}}}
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
// textbook()'s, with the narration so far as `stopped.output`; with
// {table}, what lolex would write with that table (construction.js).
function narrate(input, {build = "lolex", limit, table} = {}) {
  if (table) return checked(input, () => narrateUnder(lolexWorker.post, input, table));
  if (build !== "textbook") return ask("narrate", input).then((r) => r.output);
  return textbook(input, {limit}).then((r) => {
    if (!r.stopped) return r.output;
    const {offset, error, limit: reached} = r.stopped;
    const e = new Error(`lolex: the textbook build stopped at byte ${offset}` + (error ? `: ${error}`
      : reached ? `, at the page's limit of ${reached.matches ? `${reached.matches} matches` : `${reached.narration} bytes of narration`}`
      : ", past its bound"));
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
    // The tokens of `input` in order: {start, length, kind, report: {start, length}, match};
    // with {table}, under that table: {start, length, rank, kind} (construction.js).
    tokens: (bytes, {table} = {}) => (table ? checked(bytes, () => tokensUnder(lolexWorker.post, bytes, table))
                                            : scan(bytes).then((r) => r.tokens)),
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
    // The teaching table as one to edit, and the page's own construction of
    // a table's automaton.
    table: teachingTable,
    construct: (table, options) => construct(lolexWorker.post, table, options),
    input,
    // The scanner's worker, as it is now (for tests: one ended by its
    // terminate() is replaced, as one that the browser ends is).
    worker: lolexWorker.worker,
  };
}
