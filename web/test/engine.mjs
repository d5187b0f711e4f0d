// SPDX-License-Identifier: MIT
// The page's engine in node, for the tests of the page's logic: the
// worker script (LOLEX_WORKER, the page's lolex-worker.js) asked as the
// page asks it, so that those tests read real tokens, explanations,
// automata, walks and comparisons.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {startWorker} from "../engine/node_worker.mjs";
import {matchAt} from "../page/src/tokens.js";

const file = process.env.LOLEX_WORKER;
assert.ok(file && fs.existsSync(file), "LOLEX_WORKER must name the page's lolex-worker.js: build the web preset first");
const ask = startWorker(path.resolve(file));

export const bytes = (text) => Buffer.from(text, "latin1");
// The narration and the tokens (FIELDS int32 each) of `input`.
export const scan = async (input) => {
  const r = await ask({op: "tokens", input});
  return {input, output: r.output, fields: r.tokens};
};
// lolex.explain(input, offset), as scanner.js makes it from the worker's answers.
export async function explain(input, offset) {
  const match = matchAt((await scan(input)).fields, offset);
  return match && {...match, ...(await ask({op: "explain", input, start: match.start})).explanation};
}
let tables = null;
export const automaton = async () => (tables ??= (await ask({op: "automaton"})).automaton);
export const walk = async (input, start) => (await ask({op: "walk", input, start})).walk;
// The worker client's post, as the page's modules call it.
export const post = (op, input, more = {}) => ask({op, input, ...more});
export const compare = async (input, limit) =>
  (await ask({op: "compare", input, ...(limit === undefined ? {} : {limit})})).textbook;
