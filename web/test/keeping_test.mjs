// SPDX-License-Identifier: MIT
// What a tab keeps of its program, and when (src/keeping.js), with a
// store, a session and a clock of the test's own: an edit kept after its
// delay, in the entry that the tab edits; an entry changed or deleted in
// another tab kept apart, and said; a store that fails; the page left with
// a change not kept yet, and the change left behind in the tab taken up by
// its next page and then cleared; a deletion undone.
import {test} from "node:test";
import assert from "node:assert/strict";
import {createKeeping, TAB, LEFT, LEFT_MAX} from "../page/src/keeping.js";
import {toBase64url} from "../page/src/bytes.js";
import {clock, settle} from "./clock.mjs";

// The store as storage.js keeps it, in memory: entries {id, name, source,
// changed, size, first, revision} and their bytes.
function memoryStore() {
  const kept = new Map();
  let time = 0, ids = 0;
  const describe = (meta, bytes) => ({...meta, changed: ++time, size: bytes.length,
                                      first: Buffer.from(bytes).toString("latin1").split("\n")[0]});
  const store = {
    kept, failing: false,
    list: async () => [...kept.values()].map((e) => e.meta).sort((a, b) => b.changed - a.changed),
    entry: async (id) => kept.get(id)?.meta || null,
    read: async (id) => kept.get(id) || null,
    add(bytes, {name = "", source = "typed", id = `p${++ids}`} = {}) {
      const meta = describe({id, name, source, revision: 1}, bytes);
      const failing = store.failing;
      if (!failing) kept.set(id, {meta, bytes: bytes.slice()});
      return Object.assign(failing ? Promise.reject(new Error("the disk is full")) : Promise.resolve(meta), {meta});
    },
    async update(meta, bytes) {
      if (store.failing) throw new Error("the disk is full");
      const stored = kept.get(meta.id)?.meta;
      if (!stored || stored.revision !== meta.revision) return null;
      const next = describe({...stored, revision: stored.revision + 1}, bytes);
      kept.set(meta.id, {meta: next, bytes: bytes.slice()});
      return next;
    },
    async overwrite(meta, bytes) {
      const next = describe({...meta, revision: meta.revision + 1}, bytes);
      kept.set(meta.id, {meta: next, bytes: bytes.slice()});
      return next;
    },
    async remove(id) { const gone = kept.get(id) || null; kept.delete(id); return gone; },
    async put(record) { kept.set(record.meta.id, record); },
  };
  return store;
}

// A session of JSON values, as sessionStorage holds them.
function memorySession() {
  const values = new Map();
  return {values, get: (key) => (values.has(key) ? JSON.parse(values.get(key)) : null),
          set: (key, value) => { values.set(key, JSON.stringify(value)); return true; },
          remove: (key) => { values.delete(key); }};
}

// A tab: its editor's bytes, what it was told and said.
function tab(store, {session = memorySession(), time = clock()} = {}) {
  const t = {editor: new Uint8Array(0), said: [], unsaid: [], told: [], kept: [], session, time};
  t.keeping = createKeeping({
    session, timers: time, bytes: () => t.editor, put: (bytes) => { t.editor = bytes; },
    say: (key, text, actions = []) => t.said.push([key, text, actions.map((a) => a.label)]),
    unsay: (key) => t.unsaid.push(key), told: (what) => t.told.push(what), refresh: () => {},
    kept: (meta) => t.kept.push(meta && `${meta.id} ${meta.revision}`), save: () => {},
  });
  t.keeping.setStore(store);
  // Types `text` into the editor.
  t.type = (text) => { t.editor = Buffer.from(text, "latin1"); t.keeping.edited(t.editor.length); };
  return t;
}
const bytesOf = (store, id) => Buffer.from(store.kept.get(id).bytes).toString("latin1");
const waitKeep = async (t, ms) => { t.time.advance(ms); await t.keeping.keep(); };

test("an edit is kept after its delay, in the entry that the tab edits", async () => {
  const store = memoryStore(), t = tab(store);
  t.keeping.show(Buffer.from("HAI"), null, {name: "hello.lol", source: "example"});
  assert.deepEqual(t.session.get(TAB), {example: "hello.lol"});
  assert.equal(store.kept.size, 0, "an example is not kept before its first edit");
  t.type("HAI 1");
  // [bytes of the program, when it is kept (ms)]: later for a larger one.
  for (const [size, delay] of [[5, 400], [65536 * 10, 410]]) {
    t.type("x".repeat(size));
    t.time.advance(delay - 1);
    await settle();
    assert.equal(t.told.length, size === 5 ? 0 : 1, `${size} bytes: not before ${delay} ms`);
    t.time.advance(1);
    await t.keeping.keep();
    assert.equal(bytesOf(store, "p1"), "x".repeat(size), `${size} bytes: kept at ${delay} ms`);
  }
  assert.deepEqual(store.kept.get("p1").meta.name, "hello.lol");
  assert.deepEqual(store.kept.get("p1").meta.source, "example");
  assert.deepEqual(t.kept, [null, "p1 1", "p1 2"]);
  assert.deepEqual(t.told, [{changed: "p1"}, {changed: "p1"}]);
  assert.deepEqual(t.session.get(TAB), {id: "p1"});
  assert.equal(store.kept.size, 1);
  // Nothing edited: nothing kept.
  await t.keeping.keep();
  assert.equal(t.told.length, 2);
  // An edit then another: one keep, of the last.
  t.type("a");
  t.time.advance(300);
  t.type("ab");
  t.time.advance(300);
  await settle();
  assert.equal(bytesOf(store, "p1"), "x".repeat(65536 * 10), "the first edit's delay starts again");
  await waitKeep(t, 100);
  assert.equal(bytesOf(store, "p1"), "ab");
  // Another program put in drops an edit not kept yet (leaving first keeps
  // it): an example is not kept before its own first edit.
  t.type("abc");
  t.keeping.show(Buffer.from("HAI"), null, {name: "loop.lol", source: "example"});
  await waitKeep(t, 10000);
  assert.deepEqual([store.kept.size, bytesOf(store, "p1")], [1, "ab"]);
});

test("an entry changed or deleted in another tab since is not overwritten: the text is kept apart, and said", async () => {
  // [what the other tab does, the entries then, what this tab says]
  const cases = [
    ["changes it", [["p1", "mine", "theirs"], ["p2", "mine (2)", "mine again"]],
     "Another tab changed 'mine' too: this tab's version is kept as 'mine (2)' in your programs."],
    ["deletes it", [["p2", "mine", "mine again"]],
     "'mine' was deleted in another tab: this tab's version is kept again in your programs."],
  ];
  for (const [what, entries, said] of cases) {
    const store = memoryStore(), session = memorySession();
    const mine = tab(store, {session}), theirs = tab(store);
    mine.keeping.show(Buffer.from("x"), null, {name: "mine", source: "file"});
    mine.keeping.mustKeep();
    await mine.keeping.keep();
    const meta = mine.keeping.current();
    theirs.keeping.show(Buffer.from("x"), meta);
    if (what === "changes it") { theirs.type("theirs"); await waitKeep(theirs, 400); }
    else await store.remove(meta.id);
    mine.keeping.changedElsewhere(meta.id);
    mine.type("mine again");
    await waitKeep(mine, 400);
    const now = [...store.kept.values()].map((e) => [e.meta.id, e.meta.name, Buffer.from(e.bytes).toString("latin1")]);
    assert.deepEqual(now, entries, what);
    assert.equal(mine.keeping.current().id, "p2", what);
    assert.equal(mine.keeping.current().source, "file", what);
    assert.deepEqual(mine.said, [["tabs", said, []]], what);
  }
});

test("a store that fails: said, with the way out, and kept at the next keep", async () => {
  const store = memoryStore(), t = tab(store);
  t.keeping.show(Buffer.from(""), null, {name: "", source: "typed"});
  store.failing = true;
  t.type("HAI 1.2");
  await waitKeep(t, 400);
  assert.deepEqual(t.said, [["keep", "This browser could not keep the program (7 bytes: the disk is full). Save it as " +
    "a file so as not to lose it.", ["Save the program as a file"]]]);
  assert.equal(store.kept.size, 0);
  store.failing = false;
  await t.keeping.keep();
  assert.equal(bytesOf(store, "p2"), "HAI 1.2");
  assert.deepEqual(t.unsaid, ["keep"]);
});

test("the page left with a change not kept yet: kept at once, and left in the tab's session", async () => {
  // [how the tab stands, its program's size, the entry kept, whether the change is left in the session]
  const cases = [
    ["an entry of its own", 5, "p1", true],
    ["an entry that another tab changed", 5, "p2", true],
    ["nothing kept yet", 5, "p1", true],
    ["an entry of its own", LEFT_MAX + 1, "p1", false],
    ["no change", 5, null, false],
  ];
  for (const [stands, size, entry, left] of cases) {
    const store = memoryStore(), t = tab(store);
    t.keeping.show(Buffer.from("old"), null, {name: "n", source: "file"});
    if (stands !== "nothing kept yet") { t.keeping.mustKeep(); await t.keeping.keep(); }
    if (stands === "an entry that another tab changed") {
      await store.overwrite(store.kept.get("p1").meta, Buffer.from("theirs"));
      t.keeping.changedElsewhere("p1");
    }
    const program = "y".repeat(size);
    if (stands !== "no change") t.type(program);
    t.keeping.leaving();
    await settle();
    const what = `${stands}, ${size} bytes`;
    if (entry) assert.equal(bytesOf(store, entry), program, what);
    else assert.equal(store.kept.size, 1, what);
    assert.deepEqual(t.session.get(LEFT), left ? {id: entry, name: "n", source: "file", bytes: toBase64url(Buffer.from(program))}
      : null, what);
    if (entry) assert.deepEqual(t.session.get(TAB), {id: entry}, `${what}: what a reload opens`);
    // Nothing is kept after the page was left, however long it waits.
    const before = store.kept.get(entry || "p1").meta.revision;
    t.time.advance(10000);
    await settle();
    assert.equal(store.kept.get(entry || "p1").meta.revision, before, what);
  }
});

test("the change left behind in the tab is kept by its next page, and then cleared", async () => {
  const left = (id, text) => ({id, name: "n", source: "file", bytes: toBase64url(Buffer.from(text))});
  // [the store's entry p1 (null: none), what was left behind, the entry p1 then]
  const cases = [
    [null, left("p1", "kept at last"), "kept at last"],
    ["older", left("p1", "newer"), "newer"],
    ["same", left("p1", "same"), "same"],
    ["older", {id: "p1", bytes: "not base64url!"}, "older"],  // a record of no use
  ];
  for (const [stored, record, after] of cases) {
    const store = memoryStore(), session = memorySession();
    if (stored) await store.add(Buffer.from(stored), {id: "p1", name: "n", source: "file"});
    const revision = store.kept.get("p1")?.meta.revision;
    session.set(LEFT, record);
    const t = tab(store, {session});
    await t.keeping.takeLeftBehind();
    const what = `${stored} and ${record.bytes}`;
    assert.equal(bytesOf(store, "p1"), after, what);
    if (stored === after) assert.equal(store.kept.get("p1").meta.revision, revision, `${what}: not written again`);
    assert.equal(session.get(LEFT), null, `${what}: cleared`);
    assert.equal(store.kept.size, 1, what);
  }
  // A page back from the browser's cache clears it too, and keeps its program itself.
  const store = memoryStore(), session = memorySession(), t = tab(store, {session});
  t.keeping.show(Buffer.from("x"), null, {name: "", source: "typed"});
  t.type("back again");
  t.keeping.leaving();
  assert.notEqual(session.get(LEFT), null);
  await t.keeping.back();
  assert.equal(session.get(LEFT), null);
  assert.equal(bytesOf(store, "p1"), "back again");
});

test("a deletion of the entry shown, and its undoing", async () => {
  // A tab whose entry p1, "x", is deleted in it: {store, t, gone}.
  async function deletedHere() {
    const store = memoryStore(), t = tab(store);
    t.keeping.show(Buffer.from("x"), null, {name: "kept", source: "link"});
    t.keeping.mustKeep();
    await t.keeping.keep();
    const gone = await store.remove("p1");
    t.keeping.deleted(gone.meta);
    return {store, t, gone};
  }
  for (const undo of [false, true]) {
    const {store, t, gone} = await deletedHere();
    assert.equal(t.keeping.current(), null);
    assert.deepEqual(t.session.get(TAB), {});
    if (undo) { t.keeping.undone(gone.meta); await store.put(gone); }
    t.type("edited");
    await waitKeep(t, 400);
    // Undone: the same entry again; else a new one, as the deleted one was called.
    const id = undo ? "p1" : "p2";
    assert.deepEqual([store.kept.size, bytesOf(store, id), store.kept.get(id).meta.name,
                      store.kept.get(id).meta.source], [1, "edited", "kept", "link"], `undone: ${undo}`);
  }
  // An undo after an edit: the edit is kept apart, the entry comes back as it was.
  const {store, t, gone} = await deletedHere();
  t.type("edited first");
  t.keeping.undone(gone.meta);
  await store.put(gone);
  await waitKeep(t, 400);
  assert.deepEqual([bytesOf(store, "p1"), bytesOf(store, "p2")], ["x", "edited first"]);
});
