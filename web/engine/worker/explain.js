// SPDX-License-Identifier: MIT
// Which rules of the rule table match at a position.
// {op: "explain", input, start}: out {explanation} (see explain() below).
import {inMemory} from "./memory.js";
import {completeAtEnd} from "./automaton.js";
// The number of ranks of the rule table, from the program's rule file.
import {RANKS} from "rule-table";

// Every rule of the rule table that matches at byte `start` of `input`,
// by the teaching table's scanner (web/engine/rules.l):
//   {rank: the winner's,
//    candidates: [{rank, length}] in rank order,
//    read: the bytes from start that the scanner looked at to decide (one
//      more than there are when it read to the end of the input),
//    tried: [{rank, length}], how far a rule that matches no text got,
//    plain: for a block comment, the length that a plain flex build's rule
//      would match (to the last terminator), or -1 where it is the same,
//    complete: whether the automaton's state at the winner's end has no
//      transition on any byte: no further byte is needed to decide it}
function explain(module, input, start) {
  return inMemory(module, input, (at) => {
    const complete = completeAtEnd(module, at, input.length, start);
    const r = module._lolex_rules_at(at, input.length, start) >> 2;
    const a = module.HEAP32.subarray(r, r + 3 + 2 * RANKS);
    const candidates = [], tried = [];
    for (let rank = 1; rank <= RANKS; rank++) {
      if (a[2 + rank]) candidates.push({rank, length: a[2 + rank]});
      if (a[2 + RANKS + rank]) tried.push({rank, length: a[2 + RANKS + rank]});
    }
    return {rank: a[0], candidates, read: a[1], tried, plain: a[2], complete};
  });
}

export const operations = {
  explain: (module, {input, start}) => ({explanation: explain(module, input, start)}),
};
