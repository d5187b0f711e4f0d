// SPDX-License-Identifier: MIT
// How the page makes the workers of its scanner from lolex-worker.js,
// which is fetched once, with no browser in it (tested under node,
// web/test/worker_script_test.mjs). Over http(s) a worker starts from the
// file itself, and the page never runs it. A page opened from file:// may
// not start a worker from a file: there the file is loaded once as a
// classic script (it defines lolexWorker) when the first worker is made,
// and each worker starts from lolexWorker's source text; a worker made
// before it has run takes what is posted to it and hands it on (where the
// script cannot be loaded, it never answers, and worker-client.js's bound
// ends the call and makes another, which tries again).
//
// Interface:
//   workerSpawner({location, load, Worker, blobUrl}) -> spawn(): a worker
//     ({postMessage, terminate, onmessage, onerror, onmessageerror}) as
//     worker-client.js takes it. load() loads the script and resolves to
//     lolexWorker; blobUrl(text) makes the address of a script's text.
const FILE = "lolex-worker.js";

// A worker until the script has run: what is posted waits; its events (the
// page's own, and each of the worker made) reach its handlers as a
// worker's do.
class WaitingWorker extends EventTarget {
  constructor() {
    super();
    Object.assign(this, {onmessage: null, onerror: null, onmessageerror: null, worker: null, ended: false, waiting: []});
    for (const type of ["message", "error", "messageerror"]) {
      this.addEventListener(type, (event) => { if (this["on" + type]) this["on" + type](event); });
    }
  }

  postMessage(message, transfer) {
    if (this.worker) this.worker.postMessage(message, transfer); else this.waiting.push([message, transfer]);
  }

  terminate() {
    this.ended = true;
    if (this.worker) this.worker.terminate();
  }
}

export function workerSpawner({location, load, Worker, blobUrl}) {
  if (/^https?:$/.test(location.protocol)) return () => new Worker(FILE);
  let url = null;  // a promise of the address of the worker's text, made once
  const address = () => (url ||= load().then((lolexWorker) => blobUrl("(" + lolexWorker.toString() + ")()"))
    .catch((error) => { url = null; throw error; }));
  return () => {
    const stand = new WaitingWorker();
    address().then((made) => {
      if (stand.ended) return;
      const worker = stand.worker = new Worker(made);
      worker.onmessage = (event) => stand.onmessage(event);
      worker.onerror = (event) => stand.onerror(event);
      worker.onmessageerror = (event) => stand.onmessageerror(event);
      for (const [message, transfer] of stand.waiting.splice(0)) worker.postMessage(message, transfer);
    }, () => {});  // the script not loaded: the call waiting is ended by its bound, and tried again
    return stand;
  };
}
