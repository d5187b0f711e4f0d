// SPDX-License-Identifier: MIT
// Graphviz (@viz-js/viz, its WebAssembly module inline), bundled alone
// into graphviz.js as window.lolexGraphviz: graph.js loads it when the
// automaton is first drawn, so that a page that never shows the automaton
// never fetches it.
export {instance} from "@viz-js/viz";
