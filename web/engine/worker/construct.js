// SPDX-License-Identifier: MIT
// The page's own construction of a rule table's automaton (web/engine/construct/),
// in the worker so that the page never waits for it; its bounds
// (dfa.js, nfa.js) keep each call short. {op: "construct", table} asks
// for the construction, out: {construction: {nfa, dfa, steps, stopped}, or
// {error}}; {op: "tableTokens", input, table} for the tokens of `input`
// under the table, out: {tableTokens: Int32Array of [start, length, rank]
// each}, or an error saying why the table cannot scan.
import {construct, scannerOf} from "../construct/construct.js";

// The scanner of the last table asked for, kept for the next call.
let last = {key: null, scanner: null};

function scannerFor(table) {
  const key = JSON.stringify(table);
  if (last.key !== key) last = {key, scanner: scannerOf(table)};
  return last.scanner;
}

export const operations = {
  construct(module, data) {
    const {classOf, ...construction} = construct(data.table, {only: data.only});
    return {construction};
  },
  tableTokens(module, data) {
    const tokens = scannerFor(data.table).scan(data.input);
    return {tableTokens: tokens, transfer: [tokens.buffer]};
  },
};
