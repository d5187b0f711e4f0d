// SPDX-License-Identifier: MIT
// The states of the drawing as one Tab stop: Tab reaches one state (the
// one the walk is in, or the one last moved to), the arrow keys move to
// the nearest state drawn in their direction and Home to the start state,
// and the view scrolls to keep the state in sight, never the page.
//
// Interface:
//   nearest(from, points, key) -> the point of `points` ({x, y, ...}) that
//     the arrow `key` ("ArrowRight", "ArrowLeft", "ArrowUp", "ArrowDown")
//     goes to from `from`: the closest in that direction, a step aside
//     counting twice a step ahead; null if there is none. No browser in it
//     (web/test/graph_keys_test.mjs).
//   rovingStates(container, {start()}) -> {settle(state), reveal(node)}
//     container holds the drawing (graph.js: each state a g.node that
//     takes no Tab); start() is the start state's number. settle(state)
//     makes that state's node the Tab stop (the first node where it is not
//     drawn), unless the focus is on the drawing; reveal(node) scrolls the
//     container, not the page, so that the node is in it (centred, if it
//     was out of it).

const AHEAD = {ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowDown: [0, 1], ArrowUp: [0, -1]};

export function nearest(from, points, key) {
  const [dx, dy] = AHEAD[key];
  let best = null, bestScore = Infinity;
  for (const p of points) {
    const x = p.x - from.x, y = p.y - from.y;
    const ahead = x * dx + y * dy, aside = Math.abs(x * dy - y * dx);
    if (ahead <= 0) continue;
    const score = ahead + 2 * aside;
    if (score < bestScore) { best = p; bestScore = score; }
  }
  return best;
}

const NODES = "g.node[id^='s'], g.node[id^='more']";

export function rovingStates(container, {start}) {
  const stop = () => container.querySelector("g.node[tabindex='0']");

  function make(node) {
    const before = stop();
    if (before) before.setAttribute("tabindex", "-1");
    node.setAttribute("tabindex", "0");
  }

  function settle(state) {
    if (container.contains(document.activeElement) && stop()) return;
    const node = container.querySelector(`g.node#s${state}`) || container.querySelector(NODES);
    if (node) make(node);
  }

  function reveal(node) {
    const box = container.getBoundingClientRect(), at = node.getBoundingClientRect();
    const inside = at.left >= box.left && at.right <= box.left + container.clientWidth &&
      at.top >= box.top && at.bottom <= box.top + container.clientHeight;
    if (inside) return;
    container.scrollLeft += (at.left + at.right) / 2 - (box.left + container.clientWidth / 2);
    container.scrollTop += (at.top + at.bottom) / 2 - (box.top + container.clientHeight / 2);
  }

  const centreOf = (node) => {
    const r = node.getBoundingClientRect();
    return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, node};
  };
  container.addEventListener("keydown", (event) => {
    const from = event.target.closest && event.target.closest("g.node");
    if (!from || event.altKey || event.ctrlKey || event.metaKey) return;
    let to = null;
    if (event.key in AHEAD) {
      const others = [...container.querySelectorAll(NODES)].filter((n) => n !== from).map(centreOf);
      to = (nearest(centreOf(from), others, event.key) || {}).node;
    } else if (event.key === "Home") {
      to = container.querySelector(`g.node#s${start()}`);
    } else {
      return;
    }
    event.preventDefault();
    if (!to) return;
    make(to);
    to.focus({preventScroll: true});
    reveal(to);
  });
  return {settle, reveal};
}
