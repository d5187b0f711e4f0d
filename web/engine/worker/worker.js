// SPDX-License-Identifier: MIT
// The scanner's worker: runs the WebAssembly module for the page, so that
// the page never waits for it. A message {id, op, ...} asks for one
// operation, which the module of that operation answers; the answer goes
// back as {id, ...answer}, its buffers transferred, or as {id, error}
// (with `broken` set where the module cannot be trusted with another
// call). The operations: "ping", answered {id}; "narrate" and "tokens"
// (narrate.js); "explain" (explain.js); "automaton" and "walk"
// (automaton.js); "textbook" and "compare" (textbook.js); "construct" and
// "tableTokens" (construct.js). esbuild bundles
// them into the page's worker script, after the module's factory,
// createLolexModule.
import {hooks, operations as scan} from "./narrate.js";
import {operations as explanation} from "./explain.js";
import {operations as automaton} from "./automaton.js";
import {operations as textbook} from "./textbook.js";
import {operations as construction} from "./construct.js";

const ready = createLolexModule(hooks);

const BROKEN = "its WebAssembly module stopped in the middle of the scan: it ran out of memory, or failed";

const operations = {ping: () => ({}), ...scan, ...explanation, ...automaton, ...textbook, ...construction};

self.onmessage = async (event) => {
  const {id, op} = event.data;
  const module = await ready;
  try {
    if (!Object.hasOwn(operations, op)) throw new Error(`lolex: no operation "${op}"`);
    const {transfer = [], ...answer} = operations[op](module, event.data);
    self.postMessage({id, ...answer}, transfer);
  } catch (e) {
    // A trap or an abort inside the module leaves it unfit for another call;
    // it is said in words of the page's, not the module's own.
    const broken = [e, e.cause].some((c) => c instanceof WebAssembly.RuntimeError);
    self.postMessage({id, error: broken ? BROKEN : e.message, broken});
  }
};
