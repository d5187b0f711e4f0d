// SPDX-License-Identifier: MIT
// How the page makes its workers from lolex-worker.js (src/worker-script.js)
// and asks for its service worker (src/offline.js): over http(s) a worker
// starts from the file, and the page registers the service worker; from a
// file, the script is loaded once, whatever the workers made, each worker
// starts from its text and is handed what was posted before it was made,
// and no service worker is asked for.
import {test} from "node:test";
import assert from "node:assert/strict";
import {workerSpawner} from "../page/src/worker-script.js";
import {keepOffline} from "../page/src/offline.js";

// A browser's Worker, blob addresses and script loading, of the test's own.
function browser() {
  const made = [], loads = [], texts = [];
  class Worker {
    constructor(url) { this.url = url; this.posted = []; this.ended = false; made.push(this); }
    postMessage(message) { this.posted.push(message); }
    terminate() { this.ended = true; }
  }
  let loaded;
  const load = () => {
    loads.push(1);
    return new Promise((resolve) => { loaded = () => resolve(function lolexWorker() { return "the worker"; }); });
  };
  const blobUrl = (text) => { texts.push(text); return `blob:${texts.length}`; };
  return {Worker, load, blobUrl, made, loads, texts, loaded: () => loaded()};
}
const settle = () => new Promise((resolve) => setImmediate(resolve));

test("over http(s), a worker starts from lolex-worker.js and the page loads no script", () => {
  for (const protocol of ["http:", "https:"]) {
    const b = browser();
    const spawn = workerSpawner({location: {protocol}, ...b});
    const [one, two] = [spawn(), spawn()];
    assert.deepEqual([one.url, two.url], ["lolex-worker.js", "lolex-worker.js"], protocol);
    assert.equal(b.loads.length, 0, protocol);
    assert.equal(b.texts.length, 0, protocol);
  }
});

test("from a file, the script is loaded once and every worker starts from its text", async () => {
  const b = browser();
  const spawn = workerSpawner({location: {protocol: "file:"}, ...b});
  const first = spawn();
  const heard = [];
  first.onmessage = (event) => heard.push(event.data);
  first.postMessage({id: 1});
  first.postMessage({id: 2});
  const ended = spawn();
  ended.terminate();  // ended before the script came: no worker made for it
  assert.equal(b.made.length, 0, "no worker before the script has run");
  b.loaded();
  await settle();
  assert.equal(b.loads.length, 1, "one load");
  assert.deepEqual(b.texts, ['(function lolexWorker() { return "the worker"; })()'], "one text, of lolexWorker");
  assert.equal(b.made.length, 1, "the worker ended first is never made");
  assert.equal(b.made[0].url, "blob:1");
  assert.deepEqual(b.made[0].posted, [{id: 1}, {id: 2}], "what was posted before, in order");
  first.postMessage({id: 3});
  assert.deepEqual(b.made[0].posted, [{id: 1}, {id: 2}, {id: 3}], "and after");
  b.made[0].onmessage({data: "answer"});
  assert.deepEqual(heard, ["answer"], "its answers reach the page");
  const errors = [];
  first.onerror = (event) => errors.push(event.type);
  first.dispatchEvent(new Event("error"));
  b.made[0].onerror({type: "error of the worker"});
  assert.deepEqual(errors, ["error", "error of the worker"], "an event of its own and one of the worker's reach onerror");
  // A worker made later (one that stopped, replaced): the same text, no load.
  const later = spawn();
  await settle();
  assert.equal(b.loads.length, 1, "still one load");
  assert.equal(b.made.length, 2);
  assert.equal(b.made[1].url, "blob:1", "from the same text");
  later.terminate();
  assert.ok(b.made[1].ended, "terminate ends the worker made");
});

test("the service worker: registered over http(s), never from a file", async () => {
  const asked = [];
  const navigator = {serviceWorker: {register: (...args) => { asked.push(args); return Promise.resolve("registered"); }}};
  assert.equal(await keepOffline({location: {protocol: "https:"}, navigator}), "registered");
  assert.deepEqual(asked, [["service-worker.js", {updateViaCache: "none"}]]);
  for (const protocol of ["file:", "data:", "blob:"]) assert.equal(keepOffline({location: {protocol}, navigator}), null);
  assert.equal(asked.length, 1, "asked once, over https");
  assert.equal(keepOffline({location: {protocol: "http:"}, navigator: {}}), null, "a browser without service workers");
  // One that refuses (a private window): no error left unhandled, the page as it was.
  const refusing = {serviceWorker: {register: () => Promise.reject(new Error("refused"))}};
  assert.equal(await keepOffline({location: {protocol: "http:"}, navigator: refusing}), null);
});
