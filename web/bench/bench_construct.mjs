// SPDX-License-Identifier: MIT
// Times the page's own construction of the teaching table's automaton
// (web/engine/construct/) in node, with the build's modules:
//   LOLEX_GENERATED=build/web/generated node --import ./web/tools/generated_modules.mjs web/bench/bench_construct.mjs
// prints the first construction's time and the median of the next 21.
import {teachingTable} from "../page/src/construction.js";
import {construct} from "../engine/construct/construct.js";

const table = teachingTable();
const time = () => { const start = performance.now(); const r = construct(table); return [performance.now() - start, r]; };
const [first, built] = time();
const times = Array.from({length: 21}, () => time()[0]).sort((a, b) => a - b);
console.log(`the teaching table (${built.nfa.states.length} NFA states, ${built.dfa.states} DFA states, ` +
            `${built.dfa.classes.length} byte classes): first ${first.toFixed(1)} ms, median of 21 ${times[10].toFixed(1)} ms`);
