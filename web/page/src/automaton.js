// SPDX-License-Identifier: MIT
// The automaton at the match shown: flex turns the 37 rules into one
// deterministic automaton, and at each match it follows one transition a
// byte, remembers the last state that accepts, runs on until no
// transition is left, then backs up to that state, whose rule wins. This
// pane shows that walk for the token at the cursor or the step of the
// scan: a strip of the bytes read with the state entered after each (the
// accepting ones with their rule, the last of them marked, the jam, and
// the back-up as an arrow to the winner's end; a long walk folded in the
// middle), and the graph of the states on the walk and their direct
// successors (or of the whole automaton), drawn by Graphviz. While
// stepping, F7 and Shift+F7 move one byte through the walk: the strip, the
// graph and the program's underline follow, and the panel says what
// happens at that byte. What the walk did is said in the pane, over the
// strip, while the pane is shown (where F7's sentence is seen as it
// changes), else in the explanation after the rest. The graph keeps the
// state that the walk is in (or its last accepting state) in its view; it
// is one Tab stop, with the arrow keys inside (graph-keys.js).
//
// Interface:
//   createAutomatonPane(elements, {tables(), walk(input, start), underline(from, to), laidOut(), save(blob, type)})
//     -> {show(input, answer, stepping), clear(), subStep(delta), placeSays(), resized()}
//   elements: {section, show (the button that shows it), strip, graph, stateInfo, says, explanation, whole, zoomIn,
//     zoomOut, byteOn, byteBack (the buttons of F7 and Shift+F7), saveSvg, savePng}.
//   tables() resolves to lolex.automaton()'s tables, walk() to
//   lolex.walk()'s walk at a match start; underline(from, to) marks the
//   bytes of the program read so far (a sub-step); laidOut() is called
//   as the pane is shown or hidden, which changes the height of the panes
//   above it: it brings the cursor's token back into their view.
//   placeSays() puts the sentences where they are seen, after the
//   explanation's text was replaced; resized() draws the strip again after
//   the text size changed.
//   show() takes lolex.explain's answer at the match: `stepping` when it
//   is a step of the scan, where F7 may go into it. save() saves the graph
//   drawn as a file of `type` ("svg" or "png", graph-export.js).
import {graphOf, stripCells, walkInWords, walkMarks, subStepAt, subStepInWords, stateInWords, shortName}
  from "./automaton-tables.js";
import {createWalkShown} from "./walk-shown.js";
import {drawGraph, markNow, markWalk} from "./graph.js";
import {rovingStates} from "./graph-keys.js";
import {graphSvg, graphPng} from "./graph-export.js";
import {isMarked, markOf} from "./bytes.js";
import {shown, bytes, escapeHtml} from "./explain.js";

// A byte in a cell of the strip, with the page's marks.
function byteCell(b) {
  if (b === 0x0a) return '<span class="byte" title="line feed">¶</span>';
  if (b === 0x20) return '<span class="byte" title="space">␣</span>';
  if (!isMarked(b)) return escapeHtml(String.fromCharCode(b));
  const mark = markOf(b);
  return `<span class="byte${mark.symbol ? "" : " hex"}" title="${mark.name}">${mark.text}</span>`;
}

export function createAutomatonPane(el, {tables, walk, underline, laidOut = () => {}, save}) {
  let drawnFor = null;   // the walk whose graph is drawn, and how
  let whole = false, zoom = 1;
  let draws = 0;
  const states = rovingStates(el.graph, {start: () => (now ? now.automaton.start : -1)});

  const walks = createWalkShown({tables, walk, render});
  let now = null;  // walks.now(), as last drawn

  function show(input, answer, stepping) {
    el.says.replaceChildren();  // until this match's walk is there
    return walks.show(input, answer, stepping);
  }

  function clear() {
    walks.clear();
    now = null;
    el.byteOn.disabled = el.byteBack.disabled = true;
    el.strip.replaceChildren();
    el.says.replaceChildren();
    el.stateInfo.replaceChildren();
    delete el.section.dataset.walk;
    blankGraph();
  }

  // No walk: the walk's graph goes; the whole automaton stays, with no
  // walk marked on it.
  function blankGraph() {
    if (drawnFor && drawnFor.whole) {
      markWalk(el.graph, {states: new Set(), transitions: new Set(), last: -1});
      markNow(el.graph, -1);
      drawnFor = {key: "", walk: null, whole: true, automaton: drawnFor.automaton};
    } else {
      el.graph.replaceChildren();
      drawnFor = null;
    }
    el.graph.dataset.walk = "";
  }

  // The state the walk is in at its sub-step (-1: none) marked, and kept
  // in the graph's view with the walk's last accepting state where there
  // is none.
  function markHere(state) {
    markNow(el.graph, state);
    const node = el.graph.querySelector("g.node.now") || el.graph.querySelector("g.node.last");
    if (!node) return;
    states.settle(Number(node.id.slice(1)));
    if (!el.section.hidden) states.reveal(node);
  }

  // In the pane, the sentences scroll in a box of their own, which the
  // keyboard reaches too.
  function placeSays() {
    if (el.section.hidden) {
      el.explanation.append(el.says);
      el.says.removeAttribute("tabindex");
    } else {
      if (el.says.nextElementSibling !== el.strip) el.strip.before(el.says);
      el.says.tabIndex = 0;
    }
  }

  // What the walk's sub-step k shows: the state it is in, the bytes read.
  const at = (k) => (k === null ? {state: -1, read: null} : subStepAt(now.automaton, now.walk, k));

  function render(next) {
    now = next;
    const {input, walk: w, k} = now;
    const here = at(k);
    el.section.dataset.walk = String(w.start);
    el.section.dataset.sub = k === null ? "" : String(k);
    el.section.dataset.stepping = String(now.stepping);
    el.byteOn.disabled = el.byteBack.disabled = !now.stepping;
    const text = (from, to) => shown(input, from, to);
    let said = `<p class="walk-words">${walkInWords(now.automaton, w, input, text)}</p>`;
    if (k !== null) said = `<p class="sub-step">${subStepInWords(now.automaton, w, input, k)}</p>` + said;
    el.says.innerHTML = said;
    renderStrip(here);
    if (!el.section.hidden) drawNow(here);
    if (k !== null) underline(w.start, Math.min(w.start + here.read, input.length));
  }

  function renderStrip(here) {
    const {input, walk: w, k, automaton} = now;
    const n = w.count;
    const cells = stripCells(automaton, w);
    const jammed = w.stop.reason === "jam";
    const items = [`<li class="cell start${k === 0 ? " now" : ""}"><span class="b">start</span>` +
      `<span class="st">${automaton.start}</span></li>`];
    for (const c of cells) {
      if (c.fold) {
        items.push(`<li class="fold" title="bytes ${c.from} to ${c.to}">… ${bytes(c.fold)} …</li>`);
        continue;
      }
      const classes = ["cell", c.accept ? "accepting" : "", c.last ? "last" : "", k === c.i + 1 ? "now" : ""];
      items.push(`<li class="${classes.filter(Boolean).join(" ")}" data-offset="${c.offset}" data-state="${c.state}"` +
        `${c.accept ? ` data-accept="${c.accept}"` : ""}><span class="b">${byteCell(input[c.offset])}</span>` +
        `<span class="st">${c.state}</span>` +
        (c.accept ? `<span class="acc" title="accepts rule ${c.accept}, ${escapeHtml(shortName(c.accept))}">` +
          `${c.accept}</span>` : "") + "</li>");
    }
    items.push(`<li class="cell stop${k === n + 1 ? " now" : ""}" data-offset="${w.stop.offset}">` +
      `<span class="b">${jammed ? byteCell(input[w.stop.offset]) : "end"}</span>` +
      `<span class="st">${jammed ? "no transition" : "input ends"}</span></li>`);
    const back = n - w.length;
    el.strip.innerHTML = `<ol class="strip-cells" aria-label="The bytes read, and the state after each">` +
      `${items.join("")}</ol><p class="backup${k === n + 2 ? " now" : ""}">` +
      `back up ${bytes(back)} to the end of the last accepting state's match, rule ${w.rank}</p>`;
    if (!el.section.hidden) arrow();
  }

  // The back-up: an arrow from the stop back to the end of the winner.
  function arrow() {
    const list = el.strip.querySelector(".strip-cells");
    const from = list && list.querySelector(".cell.stop");
    const to = list.querySelector(".cell.last") || list.querySelector(".cell.start");
    if (!from || !to) return;
    const x1 = from.offsetLeft + from.offsetWidth / 2, x2 = to.offsetLeft + to.offsetWidth;
    const y = from.offsetTop + from.offsetHeight;
    const svgNs = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(svgNs, "svg");
    svg.setAttribute("class", "backup-arrow");
    svg.setAttribute("aria-hidden", "true");
    svg.setAttribute("width", String(list.scrollWidth));
    svg.setAttribute("height", String(y + 18));
    svg.innerHTML = `<defs><marker id="backup-head" viewBox="0 0 10 10" refX="8" refY="5" markerWidth="6" ` +
      `markerHeight="6" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker></defs>` +
      `<path d="M${x1},${y} C${x1},${y + 16} ${x2},${y + 16} ${x2},${y + 2}" marker-end="url(#backup-head)"/>`;
    list.append(svg);
  }

  async function drawNow(here) {
    const {walk: w, automaton, stepping} = now;
    const key = `${whole} ${w.start} ${w.count} ${w.rank}`;
    if (drawnFor && drawnFor.key === key && drawnFor.walk === w) {
      markHere(here.state);
      return;
    }
    // The whole automaton is laid out once: another walk only marks it.
    if (whole && drawnFor && drawnFor.whole && drawnFor.automaton === automaton) {
      drawnFor = {key, walk: w, whole, automaton};
      markWalk(el.graph, walkMarks(automaton, w));
      markHere(here.state);
      Object.assign(el.graph.dataset, {ms: "0.0", took: (performance.now() - now.began).toFixed(1),
                                       walk: String(w.start), stepping: String(Boolean(stepping)),
                                       drawn: String(++draws)});
      return;
    }
    drawnFor = {key, walk: w, whole, automaton};
    const dot = graphOf(automaton, {walk: w, whole});
    const states = [...dot.matchAll(/^ {2}\d+ \[id=/gm)].length;
    let ms;
    try {
      ms = await drawGraph(el.graph, dot, {
        label: (whole ? `The whole automaton, ${automaton.states - 1} states` :
          `The states of the walk at byte ${w.start} and the states they lead to`) +
          ": the arrow keys move from state to state, Enter lists a state's transitions",
        onState: listState,
      });
    } catch (error) {  // Graphviz's script not loaded (offline, before it was kept)
      drawnFor = null;
      el.graph.textContent = `The graph could not be drawn: ${error.message}.`;
      return;
    }
    if (!now) { blankGraph(); return; }
    if (drawnFor.walk !== w) return;
    applyZoom();
    markHere(now.k !== null ? at(now.k).state : -1);
    // For tests and the benchmark: what is drawn, Graphviz's layout time,
    // and the time from the walk asked for to the drawing in place.
    Object.assign(el.graph.dataset, {states, ms: ms.toFixed(1), took: (performance.now() - now.began).toFixed(1),
                                     walk: String(w.start), whole: String(whole), stepping: String(Boolean(stepping)),
                                     drawn: String(++draws)});
  }

  // Every transition of a state, listed under the graph.
  function listState(state) {
    const automaton = now.automaton;
    el.stateInfo.innerHTML = stateInWords(automaton, state);
    el.stateInfo.dataset.state = String(state);
  }

  // The walk's graph is drawn as large as fits the view's width, between
  // the size that Graphviz lays it out at and 1.25 times that (a wider
  // one scrolls, its walk's state kept in view); the whole automaton is drawn at a size
  // where its smallest text, the transitions' 10 points, is 12 pixels
  // high; the zoom buttons scale either.
  function applyZoom() {
    const svg = el.graph.querySelector("svg");
    if (!svg) return;
    const box = svg.viewBox.baseVal;
    const fit = whole ? 1 : Math.max(1, Math.min(1.25, (el.graph.clientWidth - 4) / box.width));
    svg.style.width = `${box.width * fit * zoom}px`;
    svg.style.height = `${box.height * fit * zoom}px`;
  }

  const subStep = walks.subStep;

  // The button that shows the pane (and hides it again).
  // Shown, it is brought into view where the page scrolls.
  el.show.addEventListener("click", () => {
    el.section.hidden = !el.section.hidden;
    el.show.setAttribute("aria-expanded", String(!el.section.hidden));
    placeSays();
    laidOut();
    if (el.section.hidden) return;
    el.section.scrollIntoView({block: "nearest"});
    if (now) { renderStrip(at(now.k)); drawNow(at(now.k)); }
  });
  el.whole.addEventListener("click", () => {
    whole = !whole;
    el.whole.setAttribute("aria-pressed", String(whole));
    zoom = whole ? 1.2 : 1;
    drawnFor = null;
    if (now) { now.began = performance.now(); drawNow(at(now.k)); }
  });
  el.zoomIn.addEventListener("click", () => { zoom = Math.min(4, zoom * 1.25); applyZoom(); });
  el.zoomOut.addEventListener("click", () => { zoom = Math.max(0.1, zoom / 1.25); applyZoom(); });
  // Dragging the drawing pans it.
  el.graph.addEventListener("pointerdown", (event) => {
    if (event.target.closest("g.node")) return;
    const x = event.clientX + el.graph.scrollLeft, y = event.clientY + el.graph.scrollTop;
    const move = (e) => { el.graph.scrollLeft = x - e.clientX; el.graph.scrollTop = y - e.clientY; };
    const up = () => { removeEventListener("pointermove", move); removeEventListener("pointerup", up); };
    addEventListener("pointermove", move);
    addEventListener("pointerup", up);
  });
  el.saveSvg.addEventListener("click", () => {
    const svg = graphSvg(el.graph);
    if (svg) save(new Blob([svg], {type: "image/svg+xml"}), "svg");
  });
  el.savePng.addEventListener("click", async () => {
    const png = await graphPng(el.graph);
    if (png) save(png, "png");
  });
  el.byteOn.addEventListener("click", () => subStep(1));
  el.byteBack.addEventListener("click", () => subStep(-1));
  // F7 and Shift+F7, wherever the focus is, while stepping.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "F7" || event.altKey || event.ctrlKey || event.metaKey) return;
    if (subStep(event.shiftKey ? -1 : 1)) event.preventDefault();
  });
  function resized() {
    if (now && !el.section.hidden) renderStrip(at(now.k));
  }

  return {show, clear, subStep, placeSays, resized};
}
