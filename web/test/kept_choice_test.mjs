// SPDX-License-Identifier: MIT
// A control's choice kept in the browser (src/kept-choice.js), as the Text
// and Theme controls use it: put back on load when it is one of the
// control's options, applied and kept at each change, and for the visit
// only where the browser keeps nothing.
import {test} from "node:test";
import assert from "node:assert/strict";
import {keptChoice} from "../page/src/kept-choice.js";

const KEY = "lolex.theme";
// A <select> of `values`, showing the first, and what it was told.
function select(values) {
  const listeners = [];
  return {
    options: values.map((value) => ({value})), value: values[0],
    addEventListener: (type, f) => { assert.equal(type, "change"); listeners.push(f); },
    choose(value) { this.value = value; for (const f of listeners) f(); },
  };
}
// localStorage holding `kept` (an object), or throwing at each call.
function storage(kept) {
  const fails = () => { throw new DOMException("storage is off", "SecurityError"); };
  return kept ? {getItem: (k) => kept[k] ?? null, setItem: (k, v) => { kept[k] = String(v); }}
    : {getItem: fails, setItem: fails};
}

test("a choice kept is put back, applied, and each change applied and kept", () => {
  // [what the browser keeps (null: it keeps nothing), the value on load, kept after choosing "light"]
  const cases = [
    [{}, "", "light"],
    [{[KEY]: "dark"}, "dark", "light"],
    [{[KEY]: ""}, "", "light"],
    [{[KEY]: "sepia"}, "", "light"],  // no option of the control: the default
    [{"lolex.text-size": "dark"}, "", "light"],  // another control's
    [null, "", undefined],
  ];
  for (const [kept, loaded, after] of cases) {
    const where = JSON.stringify(kept);
    globalThis.localStorage = storage(kept);
    const s = select(["", "light", "dark"]);
    const applied = [];
    let changes = 0;
    keptChoice(s, KEY, (value) => applied.push(value), () => changes++);
    assert.deepEqual([s.value, applied, changes], [loaded, [loaded], 0], `${where}: on load`);
    s.choose("light");
    assert.deepEqual([applied, changes], [[loaded, "light"], 1], `${where}: chosen`);
    assert.equal(kept?.[KEY], after, `${where}: kept`);
  }
  delete globalThis.localStorage;
});
