// SPDX-License-Identifier: MIT
// The arrow keys over the drawn states (src/graph-keys.js): each goes to
// the closest state in its direction, a step aside counting twice a step
// ahead, and nowhere where no state lies that way.
import {test} from "node:test";
import assert from "node:assert/strict";
import {nearest} from "../page/src/graph-keys.js";

test("an arrow key goes to the closest state in its direction", () => {
  // Drawn left to right: a start, two states after it (one up, one down),
  // one further ahead on the start's row, and one just behind the start.
  const points = [
    {id: "up", x: 100, y: -40}, {id: "down", x: 100, y: 50}, {id: "far", x: 150, y: 0}, {id: "behind", x: -30, y: 5},
  ];
  const from = {x: 0, y: 0};
  // [key, where it goes from the start (null: nowhere)]
  const cases = [
    ["ArrowRight", "far"],      // 150 ahead on the row before `up`, 100 ahead and 40 aside (180)
    ["ArrowLeft", "behind"],
    ["ArrowDown", "behind"],    // 5 ahead and 30 aside (65) before `down`, 50 ahead and 100 aside (250)
    ["ArrowUp", "up"],
  ];
  for (const [key, to] of cases) assert.equal(nearest(from, points, key)?.id ?? null, to, key);
  // Nothing that way: null; a state level with the start is not ahead of it.
  assert.equal(nearest(from, [{id: "level", x: 0, y: 0}, {id: "right", x: 10, y: 0}], "ArrowLeft"), null);
  assert.equal(nearest({x: 0, y: 0}, [{id: "side", x: 0, y: 20}], "ArrowRight"), null);
});
