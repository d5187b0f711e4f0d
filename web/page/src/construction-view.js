// SPDX-License-Identifier: MIT
// How flex builds it: a dialog that shows the construction of the
// automaton from the teaching table, step by step, for a few rules chosen
// (every rule that can start with a byte, or one rule) or for the whole
// table: the rules' NFA (Thompson's construction, the rules joined under
// one start state with their ranks), the DFA as the subset construction
// makes it, each new state as its set of NFA states, and the byte classes
// as the bytes they hold. What to draw and each step's sentence are
// construction-steps.js's; Graphviz draws (graph.js).
//
// Step ▶ and ◀ Step move one step of the construction; so do F7 and
// Shift+F7 while the dialog has the focus (the walk's F7 is then not
// asked), and the arrow keys on the step buttons; Home goes back to the
// first step. Choosing a state of the DFA goes to the step that made it.
//
// Interface:
//   createConstructionView({dialog, opener, lolex}) -> {open(), go(k)}
//     `dialog` is an empty <dialog>, `opener` the button that opens it,
//     `lolex` window.lolex (table(), construct()). The dialog's
//     data-position is the position shown and data-drawn the position whose
//     drawing is in place.
import {drawGraph} from "./graph.js";
import {rulesStartingWith, positionInWords, nfaGraph, dfaGraph, knownAt, classesInWords, setInWords, ruleName}
  from "./construction-steps.js";

// The largest NFA drawn: a larger one is said in words.
const NFA_DRAWN = 400;

const element = (tag, props = {}, ...children) => {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
};

export function createConstructionView({dialog, opener, lolex}) {
  const table = lolex.table();
  let whole = null;   // the construction of every rule
  let built = null;   // of the rules chosen
  let position = 0;
  let asked = 0;

  const rules = element("select", {className: "which"});
  rules.append(element("option", {value: "first", textContent: "Every rule that can start with the byte"}),
               element("option", {value: "all", textContent: "The whole table"}),
               ...table.rules.map((rule, k) => element("option", {value: String(k + 1),
                                                                 textContent: `Rule ${k + 1}: ${rule.pattern}`})));
  const first = element("input", {className: "first", value: "O", maxLength: 1, size: 2, ariaLabel: "The byte"});
  const back = element("button", {type: "button", textContent: "◀ Step", title: "Shift+F7"});
  const forward = element("button", {type: "button", textContent: "Step ▶", title: "F7"});
  back.dataset.step = "back";
  forward.dataset.step = "forward";
  const where = element("span", {className: "where"});
  const says = element("p", {className: "says"});
  says.setAttribute("role", "status");
  says.setAttribute("aria-live", "polite");
  const chosen = element("p", {className: "chosen"});
  const nfaView = element("div", {className: "graph nfa"});
  const dfaView = element("div", {className: "graph dfa"});
  const classes = element("ol", {className: "classes"});
  const states = element("ol", {className: "states"});
  const close = element("button", {type: "button", className: "close", textContent: "Close"});
  const heading = element("h2", {id: `${dialog.id}-label`, textContent: "How flex builds it"});
  dialog.setAttribute("aria-labelledby", heading.id);
  dialog.append(
    heading,
    element("p", {textContent: "Each rule's pattern becomes an NFA (Thompson's construction); the rules are joined " +
      "under one start state, each keeping its rank; the subset construction makes each state of the DFA a set of " +
      "NFA states, accepting the best rank among its accepting NFA states. F7 and Shift+F7 step."}),
    element("div", {className: "controls"}, element("label", {}, "Rules ", rules), " ", first, " ", back, " ",
            forward, " ", where),
    chosen, says,
    element("h3", {textContent: "The NFA"}), nfaView,
    element("h3", {textContent: "The DFA so far"}), dfaView,
    element("details", {}, element("summary", {textContent: "Its states so far"}), states),
    element("details", {}, element("summary", {textContent: "Its byte classes"}), classes),
    close);

  const last = () => (built ? built.steps.length : 0);

  async function go(k) {
    if (!built) return;
    position = Math.max(0, Math.min(last(), k));
    const n = ++asked;
    dialog.dataset.position = String(position);
    where.textContent = position < last() ? `step ${position + 1} of ${last()}` : `done, after ${last()} steps`;
    says.textContent = positionInWords(built, table, position);
    const {made, now} = knownAt(built, position);
    states.replaceChildren(...Array.from({length: made}, (_, i) => {
      const state = i + 1, rank = built.dfa.accept[state];
      return element("li", {value: state, textContent: `${setInWords(built.dfa.sets[state])}` +
        (rank ? `, accepts ${ruleName(table, rank)}` : "")});
    }));
    const set = new Set(now > 0 ? built.dfa.sets[now] : []);
    for (const node of nfaView.querySelectorAll("g.node[id^='n']")) {
      node.classList.toggle("in-set", set.has(Number(node.id.slice(1))));
    }
    await drawGraph(dfaView, dfaGraph(built, table, position), {
      label: `The DFA after ${position < last() ? `step ${position + 1}` : "the last step"}`,
      onState: (state) => go(state - 1),
    });
    if (n !== asked) return;
    sized(dfaView);
    dialog.dataset.drawn = String(position);
  }

  // A drawing at its own size, scrolled in its view.
  function sized(view) {
    const svg = view.querySelector("svg");
    if (svg && svg.viewBox.baseVal) svg.setAttribute("width", String(Math.ceil(svg.viewBox.baseVal.width)));
  }

  async function choose() {
    if (!whole) return;  // open() chooses once the whole table is built
    const n = ++asked;
    delete dialog.dataset.drawn;
    let only;
    if (rules.value === "first") {
      const byte = first.value ? first.value.charCodeAt(0) & 0xff : -1;
      only = byte < 0 ? [] : rulesStartingWith(whole.nfa, byte);
      chosen.textContent = byte < 0 ? "Type a byte." : `The rules that can start with ${first.value}: ` +
        `${only.map((r) => ruleName(table, r)).join(", ")}.`;
      if (!only.length) { built = null; return; }
    } else if (rules.value !== "all") {
      only = [Number(rules.value)];
      chosen.textContent = `${ruleName(table, only[0])} alone.`;
    } else {
      chosen.textContent = "Every rule of the table.";
    }
    const next = only ? await lolex.construct(table, {only}) : whole;
    if (n !== asked) return;
    built = next;
    dialog.dataset.rules = only ? only.join(" ") : "all";
    classes.replaceChildren(...classesInWords(built.dfa).map((words) => element("li", {textContent: words})));
    if (built.nfa.states.length > NFA_DRAWN) {
      nfaView.replaceChildren(element("p", {textContent: `This NFA has ${built.nfa.states.length} states, ` +
        `too many to draw here: choose fewer rules to see it.`}));
    } else {
      await drawGraph(nfaView, nfaGraph(built, table), {label: "The NFA of the rules chosen", onState: () => {}});
      sized(nfaView);
    }
    if (n === asked) await go(0);
  }

  async function open() {
    dialog.showModal();
    if (!whole) {
      says.textContent = "Building…";
      whole = await lolex.construct(table);
    }
    await choose();
  }

  rules.addEventListener("change", choose);
  first.addEventListener("input", () => { if (rules.value === "first") choose(); });
  back.addEventListener("click", () => go(position - 1));
  forward.addEventListener("click", () => go(position + 1));
  close.addEventListener("click", () => dialog.close());
  // Closed, it holds no drawing: its states' ids are the automaton pane's too.
  dialog.addEventListener("close", () => {
    ++asked;
    built = null;
    nfaView.replaceChildren();
    dfaView.replaceChildren();
  });
  opener.addEventListener("click", open);
  dialog.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    let to = null;
    if (event.key === "F7") to = position + (event.shiftKey ? -1 : 1);
    else if (event.target === back || event.target === forward) {
      to = {ArrowRight: position + 1, ArrowLeft: position - 1, Home: 0}[event.key] ?? null;
      if (event.shiftKey) to = null;
    }
    if (to === null) return;
    event.preventDefault();
    event.stopPropagation();  // the walk's F7 is the page's, not this dialog's
    go(to);
  });
  return {open, go};
}
