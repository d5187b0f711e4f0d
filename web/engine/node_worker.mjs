// SPDX-License-Identifier: MIT
// The page's worker script (lolex-worker.js: the module and worker/) run
// in node, for the engine's test and benchmark: messages go to its
// onmessage as a worker's would, and each answer comes back as a promise.
import fs from "node:fs";
import {createRequire} from "node:module";

export function startWorker(file) {
  const script = fs.readFileSync(file, "utf8");
  const answers = new Map();
  const self = {postMessage: (message) => answers.get(message.id)(message)};
  // The module finds node's modules (it is built for node too) through require.
  new Function("require", "self", "__filename", "__dirname", `${script}\nlolexWorker();`)(
    createRequire(file), self, file, ".");
  let nextId = 0;
  return (message) => new Promise((resolve, reject) => {
    const id = ++nextId;
    answers.set(id, (answer) => {
      answers.delete(id);
      if (answer.error !== undefined) reject(new Error(answer.error)); else resolve(answer);
    });
    // (a copy, as a worker's message is: the worker may let its input go)
    self.onmessage({data: structuredClone({id, ...message})});
  });
}
