// SPDX-License-Identifier: MIT
// A worker, supervised, with no browser in it (tested alone under node,
// web/test/worker_client_test.mjs, with a worker and a clock of the
// test's own): the page's scanner and the textbook build each run in one.
//
// The worker answers in the order it was asked. The call it is working on
// must be answered within a bound that grows with its input's size (its
// start, a scan of any program and a browser that is slow or busy take
// far less); one that is not, an error in the worker, or a scanner that
// failed inside, ends the worker: every call waiting on it is rejected, the
// page says so, and a new worker takes its place.
//
// Interface:
//   createWorkerClient({spawn, name, key, say, refuse, timers})
//     -> {start(), post(op, input, more), onRestart(callback), worker(), idle(), renew()}
//   spawn() makes a worker ({postMessage, terminate, onmessage, onerror,
//   onmessageerror}); `name` is what the messages call it ("scanner");
//   say(key, text) tells the page (messages.js), `key` the subject; refuse(answer) gives the
//   error that an answer is rejected with, or null; `timers` has
//   setTimeout and clearTimeout. post() resolves to the worker's answer
//   ({id, ...}); the worker starts at start() or at the first call.
export const BOUND_MS = 30000, BOUND_MS_PER_MIB = 4000;
export const boundOf = (size) => BOUND_MS + BOUND_MS_PER_MIB * size / 2 ** 20;

// What rejects the calls that a worker which stopped did not answer.
export class ScannerStopped extends Error {}

export function createWorkerClient({spawn, name, key = "worker", say, refuse = () => null, timers = globalThis}) {
  let worker = null;
  const pending = new Map();  // id -> {resolve, reject, bound}, in the order asked
  let nextId = 1;
  let watchdog = 0;
  const restarted = [];  // callbacks told of each new worker

  // Watches the call that the worker is working on: the first one waiting.
  function watch() {
    timers.clearTimeout(watchdog);
    const first = pending.values().next().value;
    if (first) {
      watchdog = timers.setTimeout(() => stopped(`it did not answer within ${Math.round(first.bound / 1000)} s`),
                                   first.bound);
    }
  }

  function start() {
    worker = spawn();
    worker.onmessage = (event) => {
      const {id, error, broken} = event.data;
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      watch();
      if (broken) {
        call.reject(new ScannerStopped(`lolex: the ${name} failed (${error})`));
        stopped(`it failed: ${error}`);
        return;
      }
      const refused = refuse(event.data);
      if (refused) call.reject(refused);
      else if (error !== undefined) call.reject(new Error(error));
      else call.resolve(event.data);
    };
    worker.onerror = (event) => { event.preventDefault(); stopped(`an error in it: ${event.message || "unknown"}`); };
    worker.onmessageerror = () => stopped("a message from it could not be read");
  }

  // The worker stopped: why it is taken for stopped.
  function stopped(why) {
    worker.terminate();
    timers.clearTimeout(watchdog);
    const calls = [...pending.values()];
    pending.clear();
    for (const call of calls) call.reject(new ScannerStopped(`lolex: the ${name} stopped before it answered (${why})`));
    say(key, `The ${name} stopped (${why}) and was started again.`);
    start();
    for (const callback of restarted) callback();
  }

  function post(op, input, more = {}) {
    if (!worker) start();
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, {resolve, reject, bound: boundOf(input ? input.length : 0)});
      if (pending.size === 1) watch();
      worker.postMessage({id, op, input, ...more});
    });
  }

  return {
    start, post,
    // `callback` is called after each new worker has taken the place of
    // one that stopped.
    onRestart: (callback) => { restarted.push(callback); },
    worker: () => worker,
    // A new worker in place of this one where no call waits, with no
    // word to the page: a WebAssembly module's memory never shrinks.
    renew() {
      if (!worker || pending.size) return;
      worker.terminate();
      start();
    },
    // Whether no call is waiting.
    idle: () => pending.size === 0,
  };
}
