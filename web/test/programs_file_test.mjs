// SPDX-License-Identifier: MIT
// All the programs in one file, and back (src/programs-file.js): the
// file's form, a file read back whole (names, sources, times, bytes and
// where they came from), which of a file's programs the list holds already
// and which are added beside what is there, and files refused, each with
// its reason and none of its programs.
import {test} from "node:test";
import assert from "node:assert/strict";
import {programsFile, readProgramsFile, toImport, ProgramsFileError} from "../page/src/programs-file.js";
import {firstLine} from "../page/src/storage.js";

const bytes = (text) => new Uint8Array(Buffer.from(text, "latin1"));
const saved = new Date(Date.UTC(2027, 0, 3, 19, 0, 0));
const record = (id, name, source, changed, text, more = {}) =>
  ({meta: {id, name, source, changed, size: text.length, first: "", revision: 4, ...more}, bytes: bytes(text)});
const mine = [
  record("a1", "loop.lol", "example", 1798916400000, "HAI 1.2\nIM IN YR loop\n", {example: "loop.lol"}),
  record("b2", "", "typed", 1798916300000, "", {}),
  record("c3", "lesson", "link", 1798916200000, "\u0000\u00ff\r\nBTW x\n", {origin: "9:1a2b3c4d"}),
  record("d4", "every byte", "file", 0, Array.from({length: 256}, (_, i) => String.fromCharCode(i)).join("")),
];
const file = (records) => programsFile(records, saved).join("");

test("the file's form: JSON, each program's fields and its bytes in base64", () => {
  const text = file(mine.slice(0, 3));
  assert.deepEqual(JSON.parse(text), {
    format: "lolex programs", version: 1, saved: "2027-01-03T19:00:00.000Z",
    programs: [
      {id: "a1", name: "loop.lol", source: "example", changed: 1798916400000, size: 22, example: "loop.lol",
       bytes: "SEFJIDEuMgpJTSBJTiBZUiBsb29wCg=="},
      {id: "b2", name: "", source: "typed", changed: 1798916300000, size: 0, bytes: ""},
      {id: "c3", name: "lesson", source: "link", changed: 1798916200000, size: 10, origin: "9:1a2b3c4d",
       bytes: "AP8NCkJUVyB4Cg=="},
    ],
  });
  assert.equal(file([]), '{"format": "lolex programs", "version": 1, "saved": "2027-01-03T19:00:00.000Z", "programs": [\n]}\n');
});

test("a file read back: every program as it was, and nothing added when it is imported again", () => {
  const read = readProgramsFile(file(mine));
  // The first line is the list's, made again from the bytes.
  assert.deepEqual(read.map((r) => [r.meta, [...r.bytes]]),
                   mine.map(({meta, bytes: b}) => [{...meta, revision: 1, first: firstLine(b)}, [...b]]));
  assert.deepEqual(toImport(mine, read, () => assert.fail("no new id")), {add: [], already: 4});
  // Into a list that holds none of them: all of them, as they are.
  const all = toImport([], read, () => assert.fail("no new id"));
  assert.deepEqual(all, {add: read, already: 0});
});

test("what the list holds already, and what is added beside it", () => {
  let n = 0;
  const newId = () => `new-${++n}`;
  const here = [record("a1", "loop.lol", "example", 5, "HAI"), record("b2", "notes", "typed", 6, "BTW x\n")];
  // [program of the file, added (with the id it is given) or already there]
  const cases = [
    [record("a1", "loop.lol", "example", 9, "HAI"), "already"],           // its own id and bytes
    [record("zz", "loop.lol", "file", 9, "HAI"), "already"],              // another id, its name and bytes
    [record("a1", "renamed", "example", 9, "HAI"), "already"],            // its id and bytes, renamed since
    [record("zz", "loop.lol", "example", 9, "HAI 1.2"), "zz"],            // its name, other bytes: beside it
    [record("a1", "loop.lol", "example", 9, "HAI 1.2"), "new-1"],         // its id, other bytes: a new id
    [record("yy", "other", "typed", 9, "HAI"), "yy"],                     // its bytes under another name
    [record("b2", "notes", "typed", 9, "BTW x\n"), "already"],
  ];
  for (const [program, expected] of cases) {
    n = 0;
    const {add, already} = toImport(here, [program], newId);
    if (expected === "already") {
      assert.deepEqual({add, already}, {add: [], already: 1}, JSON.stringify(program.meta));
    } else {
      assert.equal(already, 0);
      assert.deepEqual(add, [{meta: {...program.meta, id: expected}, bytes: program.bytes}], JSON.stringify(program.meta));
    }
  }
  // Within one file: the second of two alike is the first's, and an id
  // given once is not given again.
  n = 0;
  const twice = [record("a1", "x", "typed", 1, "A"), record("q", "x", "typed", 2, "A"), record("a1x", "y", "typed", 3, "B")];
  const {add, already} = toImport(here, [twice[0], twice[1], {...twice[2], meta: {...twice[2].meta, id: "a1"}}], newId);
  assert.deepEqual(add.map((r) => r.meta.id), ["new-1", "new-2"]);
  assert.equal(already, 1);
  // Nothing of the list is changed.
  assert.deepEqual(here.map((r) => r.meta.id), ["a1", "b2"]);
});

test("files refused, each with its reason, and none of their programs", () => {
  const good = JSON.parse(file(mine));
  const withProgram = (i, change) => JSON.stringify({...good, programs: good.programs.map((p, j) =>
    j === i ? change({...p}) : p)});
  const text = file(mine);
  // [the file's text, the reason]
  const cases = [
    ["", "it is not JSON (it may have been cut short)"],
    [text.slice(0, text.length >> 1), "it is not JSON (it may have been cut short)"],
    ["HAI 1.2\nKTHXBYE\n", "it is not JSON (it may have been cut short)"],
    ["null", "it is not a file of programs saved by this page"],
    ["[1, 2]", "it is not a file of programs saved by this page"],
    [JSON.stringify({...good, format: "lolex program"}), "it is not a file of programs saved by this page"],
    [JSON.stringify({...good, version: "1"}), "its version is not a number"],
    [JSON.stringify({...good, version: 0}), "its version is not a number"],
    [JSON.stringify({...good, version: 2}),
     "it was saved by a later version of this page (its version 2; this page reads version 1)"],
    [JSON.stringify({...good, programs: {}}), "it holds no list of programs"],
    [withProgram(2, () => null), "its program 3 of 4 is not an object"],
    [withProgram(0, (p) => { delete p.id; return p; }), "its program 1 of 4 has no id"],
    [withProgram(1, (p) => ({...p, name: 7})), "its program 2 of 4 has no name"],
    [withProgram(3, (p) => ({...p, source: "cloud"})),
     "its program 4 of 4 comes from \"cloud\", which this page does not know"],
    [withProgram(3, (p) => ({...p, changed: -1})), "its program 4 of 4 has no time of its last change"],
    [withProgram(3, (p) => ({...p, changed: "today"})), "its program 4 of 4 has no time of its last change"],
    [withProgram(0, (p) => ({...p, example: 3})), "its program 1 of 4 has a field \"example\" that is not text"],
    [withProgram(2, (p) => ({...p, bytes: p.bytes.replace(/=+$/, "")})), "its program 3 of 4 has no bytes in base64"],
    [withProgram(2, (p) => ({...p, bytes: "AP8-CkJUVyB4Cg=="})), "its program 3 of 4 has no bytes in base64"],
    [withProgram(2, (p) => { delete p.bytes; return p; }), "its program 3 of 4 has no bytes in base64"],
    [withProgram(2, (p) => ({...p, size: 12})), "its program 3 of 4 says it has 12 bytes, but its bytes are not as many"],
    [withProgram(3, (p) => ({...p, id: "a1"})), "its program 4 of 4 has the id of another program of the file"],
  ];
  for (const [broken, reason] of cases) {
    assert.throws(() => readProgramsFile(broken), (e) => e instanceof ProgramsFileError && e.message === reason,
                  `${broken.slice(0, 60)}: ${reason}`);
  }
});
