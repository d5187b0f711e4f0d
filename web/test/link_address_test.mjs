// SPDX-License-Identifier: MIT
// The page's address that a link makes and opens (src/storage.js's link
// functions, src/view-link.js): links of the program alone, as older pages
// made them, open as they did; the view's fields (the cursor, the step, the
// byte of the walk, what is shown) read back as they were made; a damaged
// or unknown field is left out and the program opens all the same; a
// damaged program is refused whatever the view says. And the view shown
// from a link's fields, on a page of the test's own, with the engine's own
// tokens.
import {test} from "node:test";
import assert from "node:assert/strict";
import zlib from "node:zlib";
import {linkFragment, programOfFragment, isLink, DamagedLink} from "../page/src/storage.js";
import {viewFields, viewOfFields, viewInWords, matchStart, viewNow, showView} from "../page/src/view-link.js";
import {matchesBefore} from "../page/src/tokens.js";
import {bytes, scan} from "./engine.mjs";

const base64url = (b) => Buffer.from(b).toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
// The program's field as any deflate makes it: node's zlib, not the page's stream.
const packed = (text) => base64url(zlib.deflateRawSync(Buffer.from(text, "latin1")));
const program = "HAI 1.2\nIM IN YR loop\n\u0000\u00ff KTHXBYE\n";
const none = {at: null, step: null, byte: null, shown: []};

test("which addresses hold a link", () => {
  const cases = [
    ["#program=", true], [`#program=${packed("x")}`, true], ["#name=a.lol&program=AA", true],
    ["#name=a&at=3&step=2&byte=1&view=automaton&program=AA", true], ["#zoom=3&program=AA", true],
    ["#junk&program=AA", true], ["", false], ["#", false], ["#programs=AA", false], ["#xprogram=AA", false],
    ["#name=a&program", false], ["#name=a", false], ["program=AA", false],
  ];
  for (const [hash, link] of cases) assert.equal(isLink(hash), link, hash);
});

test("a link's fields read back: the program, its name and its view", async () => {
  // [fragment's fields before the program, name, view]
  const cases = [
    // Links of the program alone, as the page has always made them.
    ["", "", none],
    ["name=loop-demo.lol&", "loop-demo.lol", none],
    [`name=${encodeURIComponent("a & b/c\u0001.lol")}&`, "a & bc.lol", none],
    // The view's fields, alone and together, in any order.
    ["at=0&", "", {...none, at: 0}],
    ["name=x&at=17&", "x", {...none, at: 17}],
    ["step=22&", "", {...none, step: 22}],
    ["at=5&step=22&byte=3&", "", {at: 5, step: 22, byte: 3, shown: []}],
    ["byte=0&step=2&", "", {...none, step: 2, byte: 0}],
    ["view=automaton&", "", {...none, shown: ["automaton"]}],
    ["view=textbook,whole,automaton&", "", {...none, shown: ["automaton", "whole", "textbook"]}],
    ["name=t&at=40&step=9&byte=12&view=automaton,textbook&", "t",
     {at: 40, step: 9, byte: 12, shown: ["automaton", "textbook"]}],
    // Damaged or unknown fields: each left out, the others kept.
    ["at=-1&", "", none], ["at=1e3&", "", none], ["at=12abc&", "", none], ["at=&", "", none], ["at= 3&", "", none],
    ["at=99999999999&", "", none], ["at=2147483648&", "", none], ["at=2147483647&", "", {...none, at: 2147483647}],
    ["step=0&byte=2&", "", none], ["step=x&at=4&", "", {...none, at: 4}], ["byte=3&", "", none],
    ["step=4&byte=-1&", "", {...none, step: 4}], ["step=4&byte=1.5&", "", {...none, step: 4}],
    ["view=AUTOMATON&", "", none], ["view=automaton,bogus,,textbook&", "", {...none, shown: ["automaton", "textbook"]}],
    ["view=&", "", none], ["zoom=3&theme=dark&at=2&", "", {...none, at: 2}], ["junk&at=1&", "", {...none, at: 1}],
    ["at=3&at=9&", "", {...none, at: 3}],
  ];
  for (const [fields, name, view] of cases) {
    const link = await programOfFragment(`#${fields}program=${packed(program)}`);
    assert.deepEqual(link, {bytes: new Uint8Array(Buffer.from(program, "latin1")), name, view}, fields);
  }
});

test("a link made with a view opens in it; one made without, in none", async () => {
  const input = new Uint8Array(Buffer.from(program, "latin1"));
  const views = [null, {at: 3, step: null, byte: null, shown: []}, {at: 9, step: 4, byte: 0, shown: ["textbook"]},
                 {at: 0, step: 1, byte: null, shown: ["whole", "automaton"]}];
  for (const view of views) {
    const fragment = await linkFragment(input, "lesson.lol", view);
    assert.match(fragment, /^#name=lesson\.lol&([a-z]+=[^&]*&)*program=[A-Za-z0-9_-]+$/, fragment);
    const link = await programOfFragment(fragment);
    assert.deepEqual(link.bytes, input);
    assert.deepEqual(link.view, view ? {...view, shown: ["automaton", "whole", "textbook"].filter((w) =>
      view.shown.includes(w))} : none, fragment);
  }
  assert.equal(viewFields({at: 2, step: null, byte: 7, shown: []}), "at=2&", "a byte of the walk only while stepping");
  assert.equal(viewFields({at: null, step: 3, byte: 7, shown: ["textbook", "automaton"]}),
               "step=3&byte=7&view=automaton,textbook&");
});

test("a damaged program is refused, whatever its view says", async () => {
  const good = packed(program);
  const damaged = [`#at=3&view=automaton&program=${good.slice(0, -6)}`, `#step=2&program=${good}!`,
                   `#at=1&byte=2&program=${good.slice(0, good.length >> 1)}`, "#view=automaton&program=A"];
  for (const hash of damaged) await assert.rejects(programOfFragment(hash), DamagedLink, hash);
});

test("where a link opens, in words", () => {
  const cases = [
    [{at: 1234, step: null, byte: null, shown: []}, "with the cursor at byte 1,234"],
    [{at: 5, step: 22, byte: null, shown: ["automaton"]}, "at match 22 of the scan, with the automaton shown"],
    [{at: 5, step: 22, byte: 3, shown: ["automaton", "textbook"]},
     "at match 22 of the scan (step 3 of the automaton's walk), with the automaton and the comparison with the " +
     "textbook build shown"],
    [{at: 0, step: null, byte: null, shown: ["automaton", "whole", "textbook"]},
     "with the cursor at byte 0, with the automaton, the whole automaton and the comparison with the textbook build shown"],
  ];
  for (const [view, words] of cases) assert.equal(viewInWords(view), words);
});

// A page of the test's own: what it shows, and what it was told, in order.
function page(input, fields, {shown = [], step = null, sub = null, caret = 0} = {}) {
  const told = [];
  let stepShown = step;
  return {
    told,
    length: () => input.length, fields: () => fields, caret: () => caret, step: () => stepShown,
    subStep: () => sub, shown: (w) => shown.includes(w),
    show: (w) => { shown.push(w); told.push(["show", w]); },
    moveCaret: (offset) => { caret = offset; told.push(["caret", offset]); },
    stepAt: async (offset) => {
      caret = offset;
      stepShown = {number: matchesBefore(fields, offset) + 1};
      told.push(["step", offset, stepShown.number]);
    },
    walkAt: async (offset) => { told.push(["walk", offset]); },
    stepBytes: (delta) => { told.push(["byte", delta]); return stepShown !== null; },
  };
}

test("match n's start, against the count of matches before it", async () => {
  for (const text of ["HAI  x\nexit more", "I HAS A x ITZ 5\n\tBTW hi\n", "   ", "", "OBTW\nx\nTLDR\n1"]) {
    const input = bytes(text), {fields} = await scan(input);
    const total = matchesBefore(fields, input.length);
    for (let n = 1; n <= total; n++) {
      const start = matchStart(fields, n);
      assert.equal(matchesBefore(fields, start) + 1, n, `${JSON.stringify(text)}: match ${n} at ${start}`);
    }
    for (const n of [0, total + 1, total + 50]) assert.equal(matchStart(fields, n), -1, `${JSON.stringify(text)}: ${n}`);
  }
});

test("a link's view shown on the page, and the page's view read", async () => {
  // Matches: HAI, two blanks, x, the line feed, VISIBLE, a blank, y, the line feed.
  const input = bytes("HAI  x\nVISIBLE y\n"), {fields} = await scan(input);
  // [view, what the page is told]
  const cases = [
    [none, []],
    [{...none, at: 5}, [["caret", 5]]],
    [{...none, at: input.length}, [["caret", input.length]]],
    [{...none, at: input.length + 1}, []],
    [{...none, step: 3}, [["step", 4, 3]]],
    [{...none, at: 1, step: 7, byte: 4, shown: ["automaton"]},
     [["show", "automaton"], ["step", 14, 7], ["walk", 14], ["byte", 1], ["byte", 3]]],
    [{...none, step: 2, byte: 0}, [["step", 3, 2], ["walk", 3], ["byte", 1], ["byte", -1]]],
    [{...none, step: 2, byte: 1}, [["step", 3, 2], ["walk", 3], ["byte", 1], ["byte", 0]]],
    // A match past the program's: the cursor, if it is in the program.
    [{...none, at: 2, step: 99, byte: 2}, [["caret", 2]]],
    [{...none, shown: ["textbook", "whole"]}, [["show", "whole"], ["show", "textbook"]]],
  ];
  for (const [view, told] of cases) {
    const p = page(input, fields);
    await showView({...view, shown: ["automaton", "whole", "textbook"].filter((w) => view.shown.includes(w))}, p);
    assert.deepEqual(p.told, told, JSON.stringify(view));
  }
  // What is shown already is not shown again (a button that would hide it).
  const p = page(input, fields, {shown: ["automaton"]});
  await showView({...none, shown: ["automaton", "textbook"]}, p);
  assert.deepEqual(p.told, [["show", "textbook"]]);
  // The page's view: the step and its byte only while stepping.
  assert.deepEqual(viewNow(page(input, fields, {caret: 6, sub: 2})), {...none, at: 6});
  assert.deepEqual(viewNow(page(input, fields, {caret: 7, step: {number: 5}, sub: null, shown: ["textbook"]})),
                   {at: 7, step: 5, byte: null, shown: ["textbook"]});
  assert.deepEqual(viewNow(page(input, fields, {caret: 7, step: {number: 5}, sub: 0, shown: ["whole", "automaton"]})),
                   {at: 7, step: 5, byte: 0, shown: ["automaton", "whole"]});
});
