// SPDX-License-Identifier: MIT
// An edited table and an exercise as a link carries them (page/src/
// table-link.js, exercise.js's field, view-link.js): each read back as it
// was made, through the whole fragment; a damaged table is no table, with
// what is wrong said, and the program opens all the same.
import {test} from "node:test";
import assert from "node:assert/strict";
import {tableField, tableOfField, DamagedTable} from "../page/src/table-link.js";
import {exerciseField, exerciseOfField} from "../page/src/exercise.js";
import {viewFields, viewOfFields, viewNow, carriedNow, showView} from "../page/src/view-link.js";
import {linkFragment, programOfFragment} from "../page/src/storage.js";
import {teachingTable} from "../page/src/construction.js";
import {moveRule, changePattern, addRule, removeRule, changeDefinition} from "../page/src/table-edits.js";
import {WORD, NUMBER} from "rule-table";

const teaching = teachingTable();
const b64 = (text) => Buffer.from(text, "utf8").toString("base64url");

test("an edited table read back from its field as it was made", () => {
  const tables = [
    teaching,
    moveRule(teaching, WORD, 1),
    changePattern(teaching, NUMBER, "[0-9]{2,4}(\\.[0-9]+)?"),
    addRule(teaching, 1, {pattern: "\"HAI\\x21\"|[\u00e9]", kind: "keyword phrase", text: "Tschüß & more = \"x\"\n"}),
    removeRule(removeRule(teaching, 2), 1),
    changeDefinition(teaching, "after_t", "[^L\\n]"),
  ];
  for (const table of tables) {
    const field = tableField(table);
    assert.match(field, /^[A-Za-z0-9_-]+$/);
    assert.deepEqual(tableOfField(field), table);
    // Through the whole view's fields, with an exercise.
    const view = viewOfFields(new URLSearchParams(viewFields({at: 3, table, exercise: ["narration"]})));
    assert.deepEqual(view, {at: 3, step: null, byte: null, shown: [], table, exercise: ["narration"]});
  }
});

test("a damaged table is no table, with what is wrong", () => {
  const rule = {pattern: "x", kind: "word", text: ""};
  // [field, what is wrong]
  const cases = [
    ["", "is not a table"],
    ["a+b", "is not base64url"],
    [tableField(teaching).slice(0, -7), "is not a table"],
    [b64("[1,2]"), "has a definition that is not a name and a pattern"],
    [b64(JSON.stringify({definitions: [["d"]], rules: [rule]})), "has a definition that is not a name and a pattern"],
    [b64(JSON.stringify({definitions: [], rules: []})), "has a row that is not a rule"],
    [b64(JSON.stringify({definitions: [], rules: [{...rule, kind: "keyword"}]})), "has a row that is not a rule"],
    [b64(JSON.stringify({definitions: [], rules: [{pattern: 3, kind: "word", text: ""}]})), "has a row that is not a rule"],
    [b64(JSON.stringify({definitions: [], rules: [{...rule, pattern: "x/y"}]})),
     "has a pattern that cannot be read (Rule 1: trailing context (/) is not taken, at 1 of \"x/y\")"],
    [Buffer.from([0xff, 0xfe]).toString("base64url"), "is not a table"],
  ];
  for (const [field, wrong] of cases) {
    assert.throws(() => tableOfField(field), (e) => e instanceof DamagedTable && e.message === `the link's edited table ${wrong}`,
                  field);
    const view = viewOfFields(new URLSearchParams(`at=2&table=${field}&exercise=explanation`));
    assert.deepEqual(view, {at: 2, step: null, byte: null, shown: [], exercise: ["explanation"],
                            damagedTable: `the link's edited table ${wrong}`}, field);
  }
});

test("what an exercise hides, as a link carries it", () => {
  // [field, what is hidden]
  const cases = [
    ["narration,explanation", ["narration", "explanation"]], ["explanation,narration", ["narration", "explanation"]],
    ["narration", ["narration"]], ["explanation,bogus", ["explanation"]], ["bogus", null], ["", null], [null, null],
  ];
  for (const [field, hidden] of cases) {
    assert.deepEqual(exerciseOfField(field), hidden, String(field));
    if (hidden) assert.equal(exerciseField(hidden), hidden.join(","));
  }
});

test("a link to the program alone carries the table and the exercise; the page is told them", async () => {
  const table = moveRule(teaching, WORD, 1), program = new Uint8Array([72, 65, 73, 10]);
  const told = [];
  const page = {table: () => table, exercise: () => ["narration"], caret: () => 0, step: () => null, shown: () => false,
                useTable: (t) => told.push(["table", t]), startExercise: (h) => told.push(["exercise", h]),
                damagedTable: (w) => told.push(["damaged", w]), length: () => program.length, fields: () => [],
                moveCaret: (at) => told.push(["caret", at])};
  assert.deepEqual(carriedNow(page), {table, exercise: ["narration"]});
  assert.deepEqual(carriedNow({}), {table: null, exercise: null});
  assert.deepEqual(viewNow(page), {at: 0, step: null, byte: null, shown: [], table, exercise: ["narration"]});
  const link = await programOfFragment(await linkFragment(program, "a.lol", carriedNow(page)));
  assert.deepEqual([...link.bytes], [...program]);
  assert.deepEqual(link.view, {at: null, step: null, byte: null, shown: [], table, exercise: ["narration"]});
  await showView(link.view, page);
  assert.deepEqual(told, [["table", table], ["exercise", ["narration"]]]);
  told.length = 0;
  await showView(viewOfFields(new URLSearchParams("table=xx&at=1")), page);
  assert.deepEqual(told, [["damaged", "the link's edited table is not a table"], ["caret", 1]]);
});
