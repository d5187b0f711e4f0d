// SPDX-License-Identifier: MIT
// Lets node find the modules that the build makes for the page (the rule
// table, "rule-table", the rule patterns, "rule-patterns", and the kinds of
// report, "token-kinds", in the folder LOLEX_GENERATED), as esbuild
// finds them when it bundles the page, so that the page's own modules run
// under `node --test`: node --import ./generated_modules.mjs --test ...
import {register} from "node:module";
import {isMainThread} from "node:worker_threads";
import {pathToFileURL} from "node:url";
import path from "node:path";

// The hook, run by node's module loader for every import.
const GENERATED = ["rule-table", "rule-patterns", "token-kinds"];

export async function resolve(specifier, context, next) {
  if (GENERATED.includes(specifier) && process.env.LOLEX_GENERATED) {
    return {url: pathToFileURL(path.join(process.env.LOLEX_GENERATED, `${specifier}.js`)).href, shortCircuit: true};
  }
  return next(specifier, context);
}

if (isMainThread) register(import.meta.url);
