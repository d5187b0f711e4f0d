// SPDX-License-Identifier: MIT
// The supervised worker (src/worker-client.js), with a worker and a clock
// of the test's own: answers in order, the bound of the call being worked
// on and how it grows, a worker that hangs, fails or errs replaced with
// every waiting call rejected and the page told, answers of a stopped
// worker dropped.
import {test} from "node:test";
import assert from "node:assert/strict";
import {createWorkerClient, ScannerStopped, boundOf} from "../page/src/worker-client.js";
import {clock, outcome, settle} from "./clock.mjs";

// A client whose workers the test answers: workers[i].asked, answer(),
// fail(); said, the messages; settled(p), what a call came to so far.
function setUp(name = "scanner", options = {}) {
  const time = clock(), workers = [], said = [];
  const client = createWorkerClient({
    name, timers: time, say: (key, text) => said.push([key, text]),
    spawn: () => {
      const w = {asked: [], terminated: false, postMessage(m) { this.asked.push(m); },
                 terminate() { this.terminated = true; },
                 answer(data) { this.onmessage({data}); },
                 fail(message) { let prevented = false; this.onerror({message, preventDefault: () => { prevented = true; }});
                                 return prevented; }};
      workers.push(w);
      return w;
    },
    ...options,
  });
  return {client, workers, said, time};
}
test("answers go to their calls, and a refused answer rejects its call", async () => {
  const {client, workers} = setUp("scanner", {refuse: (a) => a.tooLarge && new RangeError("too large")});
  assert.equal(workers.length, 0, "no worker before it is needed");
  const calls = ["tokens", "explain", "walk", "tokens"].map((op) => outcome(client.post(op, new Uint8Array(3))));
  assert.equal(workers.length, 1);
  const ids = workers[0].asked.map((m) => m.id);
  assert.deepEqual(workers[0].asked.map((m) => m.op), ["tokens", "explain", "walk", "tokens"]);
  assert.equal(new Set(ids).size, 4);
  assert.equal(client.idle(), false);
  workers[0].answer({id: ids[0], output: "a"});
  workers[0].answer({id: ids[1], error: "no such match"});
  workers[0].answer({id: ids[2], tooLarge: {tokens: 9}});
  workers[0].answer({id: 999, output: "nobody's"});
  workers[0].answer({id: ids[3], output: "d"});
  await settle();
  assert.deepEqual(calls.map((c) => c.state), ["resolved", "rejected", "rejected", "resolved"]);
  assert.deepEqual([calls[0].value, calls[3].value], [{id: ids[0], output: "a"}, {id: ids[3], output: "d"}]);
  assert.equal(calls[1].error.message, "no such match");
  assert.ok(calls[2].error instanceof RangeError);
  assert.equal(client.idle(), true);
  assert.equal(workers.length, 1, "no worker replaced");
});

test("the call worked on has a bound that grows with its input; past it the worker is replaced", async () => {
  assert.equal(boundOf(0), 30000);
  assert.equal(boundOf(2 ** 20), 34000);
  assert.equal(boundOf(16 * 2 ** 20), 94000);
  const {client, workers, said, time} = setUp();
  let restarts = 0;
  client.onRestart(() => restarts++);
  const big = outcome(client.post("tokens", new Uint8Array(2 ** 20)));
  const small = outcome(client.post("tokens", new Uint8Array(0)));
  assert.deepEqual(time.pending(), [34000], "only the first call is watched");
  // The first answered in time: the second's bound starts then.
  time.advance(33000);
  workers[0].answer({id: workers[0].asked[0].id, output: "big"});
  assert.deepEqual(time.pending(), [30000]);
  time.advance(29999);
  await settle();
  assert.deepEqual([big.state, small.state, workers.length, restarts], ["resolved", "waiting", 1, 0]);
  time.advance(1);
  await settle();
  assert.equal(small.state, "rejected");
  assert.ok(small.error instanceof ScannerStopped);
  assert.equal(small.error.message, "lolex: the scanner stopped before it answered (it did not answer within 30 s)");
  assert.deepEqual(said, [["worker", "The scanner stopped (it did not answer within 30 s) and was started again."]]);
  assert.equal(workers.length, 2);
  assert.ok(workers[0].terminated && !workers[1].terminated);
  assert.equal(restarts, 1);
  assert.deepEqual(time.pending(), [], "nothing asked of the new worker: nothing watched");
  // A late answer of the stopped worker reaches nobody.
  workers[0].answer({id: workers[0].asked[1].id, output: "late"});
  const next = outcome(client.post("ping", new Uint8Array(0)));
  workers[1].answer({id: workers[1].asked[0].id});
  await settle();
  assert.equal(next.state, "resolved");
  assert.equal(client.worker(), workers[1]);
  // A call asked while another waits does not put off the first one's bound.
  const first = outcome(client.post("tokens", new Uint8Array(0)));
  time.advance(20000);
  const second = outcome(client.post("tokens", new Uint8Array(0)));
  time.advance(10000);
  await settle();
  assert.deepEqual([first.state, second.state, workers.length], ["rejected", "rejected", 3]);
});

test("a worker that fails, errs or sends what cannot be read is replaced, and every waiting call rejected", async () => {
  // [how it stops, the message's reason, the first call's rejection]
  const cases = [
    [(w) => w.answer({id: w.asked[0].id, broken: true, error: "memory access out of bounds"}),
     "it failed: memory access out of bounds", "lolex: the textbook build failed (memory access out of bounds)"],
    [(w) => assert.ok(w.fail("boom"), "the error is taken, not left to the console"),
     "an error in it: boom", "lolex: the textbook build stopped before it answered (an error in it: boom)"],
    [(w) => w.fail(""), "an error in it: unknown",
     "lolex: the textbook build stopped before it answered (an error in it: unknown)"],
    [(w) => w.onmessageerror(), "a message from it could not be read",
     "lolex: the textbook build stopped before it answered (a message from it could not be read)"],
  ];
  for (const [stop, why, first] of cases) {
    const {client, workers, said, time} = setUp("textbook build", {key: "textbook-worker"});
    const calls = [outcome(client.post("compare", new Uint8Array(5))), outcome(client.post("walk", new Uint8Array(5)))];
    stop(workers[0]);
    await settle();
    assert.deepEqual(calls.map((c) => c.state), ["rejected", "rejected"], why);
    assert.ok(calls.every((c) => c.error instanceof ScannerStopped), why);
    assert.equal(calls[0].error.message, first);
    assert.equal(calls[1].error.message, `lolex: the textbook build stopped before it answered (${why})`);
    assert.deepEqual(said, [["textbook-worker", `The textbook build stopped (${why}) and was started again.`]]);
    assert.equal(workers.length, 2, why);
    assert.ok(workers[0].terminated, why);
    assert.deepEqual(time.pending(), [], `${why}: nothing watched`);
    const again = outcome(client.post("compare", new Uint8Array(5)));
    assert.equal(workers[1].asked.length, 1, `${why}: the new worker is asked`);
    workers[1].answer({id: workers[1].asked[0].id, textbook: {}});
    await settle();
    assert.equal(again.state, "resolved", why);
  }
});

// renew(): a new worker where no call waits, with no word to the page and
// no rescan; while a call waits, the same worker.
test("a worker renewed where no call waits, and not while one does", async () => {
  const {client, workers, said} = setUp();
  let restarts = 0;
  client.onRestart(() => restarts++);
  const first = outcome(client.post("tokens", new Uint8Array(4)));
  client.renew();
  assert.equal(workers.length, 1, "a call waits: the same worker");
  workers[0].answer({id: workers[0].asked[0].id, output: "x"});
  await settle();
  assert.equal(first.state, "resolved");
  client.renew();
  assert.deepEqual([workers.length, workers[0].terminated, said, restarts], [2, true, [], 0], "renewed");
  const next = outcome(client.post("tokens", new Uint8Array(4)));
  assert.equal(workers[1].asked.length, 1, "the new worker takes the next call");
  workers[1].answer({id: workers[1].asked[0].id, output: "y"});
  await settle();
  assert.equal(next.state, "resolved");
});
