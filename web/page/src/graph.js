// SPDX-License-Identifier: MIT
// The automaton drawn: Graphviz's `dot` (compiled to WebAssembly, with its
// module inline in graphviz.js, which is loaded when the first graph is
// drawn) lays out the graph that automaton-tables.js writes, as SVG.
//
// Interface:
//   drawGraph(container, dot, {label, onState(state)}) -> Promise<ms>
//     puts the drawing of `dot` into `container` in place of what it held;
//     each state is a button (Enter or a click calls onState with its
//     number), reached with the arrow keys (graph-keys.js); resolves to the milliseconds that the layout took.
//   markNow(container, state): the state of a sub-step, marked in the
//     drawing without laying it out again (-1: none).
//   markWalk(container, marks): another walk marked in the drawing, without
//     laying it out again.
import {loadScript} from "./load-script.js";

let graphviz = null;  // the WebAssembly module, loaded and made on first use
const layout = () => (graphviz ||= loadScript("graphviz.js").then(() => window.lolexGraphviz.instance())
  .catch((error) => { graphviz = null; throw error; }));

export async function drawGraph(container, dot, {label, onState}) {
  const viz = await layout();
  const began = performance.now();
  const svg = viz.renderSVGElement(dot);
  const took = performance.now() - began;
  svg.setAttribute("role", "group");
  svg.setAttribute("aria-label", label);
  svg.removeAttribute("width");  // its size is the view's: see zoom in automaton.js
  svg.removeAttribute("height");
  for (const title of svg.querySelectorAll("title")) title.remove();  // the buttons say it
  // A state, or the box of the states that one leads to beyond those drawn
  // (`more` and its number): either lists that state's transitions.
  for (const node of svg.querySelectorAll("g.node[id^='s'], g.node[id^='more']")) {
    const more = node.id.startsWith("more");
    const state = Number(node.id.replace(/^(s|more)/, ""));
    // Its number, and an accepting state's rule on the line under it.
    const text = [...node.querySelectorAll("text")].map((t) => t.textContent);
    node.setAttribute("tabindex", "-1");  // one Tab stop for the drawing: see graph-keys.js
    node.setAttribute("role", "button");
    node.setAttribute("aria-label", more ? `${text[0]} that state ${state} leads to: its transitions` :
      `state ${state}` + (text.length > 1 ? `, ${text.slice(1).join(" ")} (the rule it accepts)` : "") + ": its transitions");
    node.addEventListener("click", () => onState(state));
    node.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); onState(state); }
    });
  }
  for (const edge of svg.querySelectorAll("g.edge")) edge.setAttribute("aria-hidden", "true");
  container.replaceChildren(svg);
  return took;
}

// A walk's states, transitions and last accepting state (walkMarks()),
// marked in a drawing in place of the walk marked before.
export function markWalk(container, {states, transitions, last}) {
  for (const g of container.querySelectorAll("g.walk, g.last")) g.classList.remove("walk", "last");
  for (const g of container.querySelectorAll("g.node, g.edge")) {
    const id = g.id;
    if (id === "entry-edge" || transitions.has(id) || (id[0] === "s" && states.has(Number(id.slice(1))))) {
      g.classList.add("walk");
    }
  }
  const lastNode = container.querySelector(`g.node#s${last}`);
  if (lastNode) lastNode.classList.add("last");
}

export function markNow(container, state) {
  for (const node of container.querySelectorAll("g.node.now")) node.classList.remove("now");
  const node = state >= 0 && container.querySelector(`g.node#s${state}`);
  if (node) node.classList.add("now");
}
