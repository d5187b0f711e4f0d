// SPDX-License-Identifier: MIT
// What a tab keeps of its program, and when (src/keeping.js), with a
// store, a session and a clock of the test's own: an edit kept after its
// delay, one keep at a time, in the entry that the tab edits; an entry
// changed or deleted in another tab kept apart, and said; a keep refused
// (the quota), said until one succeeds, held in the tab's session and
// tried again; the page left with a change not kept yet, or being kept,
// and a newer revision of another tab's never overwritten; the change
// left behind in the tab taken up by its next page and then cleared, or
// shown and kept later where the store still refuses; a program that the
// editor cannot hold changing nothing; a deletion undone.
import {test} from "node:test";
import assert from "node:assert/strict";
import {createKeeping, TAB, LEFT, LEFT_MAX, RETRY_MS} from "../page/src/keeping.js";
import {toBase64url, sameBytes} from "../page/src/bytes.js";
import {copyName} from "../page/src/storage.js";
import {clock, settle, until} from "./clock.mjs";

// The store as storage.js keeps it, in memory: entries {id, name, source,
// changed, size, first, revision} and their bytes. `failing`, an error,
// refuses every write; hold() makes every call wait until the function it
// gives is called; `busy` and `busiest` count the calls under way.
function memoryStore() {
  const kept = new Map();
  let time = 0, ids = 0, gate = Promise.resolve();
  const describe = (meta, bytes) => ({...meta, changed: ++time, size: bytes.length,
                                      first: Buffer.from(bytes).toString("latin1").split("\n")[0]});
  const store = {
    kept, failing: null, busy: 0, busiest: 0, calls: [],
    hold() { let release; gate = new Promise((resolve) => { release = resolve; }); return () => { gate = Promise.resolve(); release(); }; },
    newId() { let id; do id = `p${++ids}`; while (kept.has(id)); return id; },
    list: async () => [...kept.values()].map((e) => e.meta).sort((a, b) => b.changed - a.changed),
    entry: async (id) => kept.get(id)?.meta || null,
    read: async (id) => kept.get(id) || null,
    add(bytes, {name = "", source = "typed", id = store.newId()} = {}) {
      const meta = describe({id, name, source, revision: 1}, bytes);
      return Object.assign(store.call("add", () => { kept.set(id, {meta, bytes: bytes.slice()}); return meta; }), {meta});
    },
    update: (meta, bytes) => store.call("update", () => {
      const stored = kept.get(meta.id)?.meta;
      if (!stored || stored.revision !== meta.revision) return null;
      const next = describe({...stored, revision: stored.revision + 1}, bytes);
      kept.set(meta.id, {meta: next, bytes: bytes.slice()});
      return next;
    }),
    // The changes left behind as pages are left, by key, and their keeping.
    left: new Map(),
    leaveBehind: (change) => store.call("leaveBehind", () => { store.left.set(change.copy, {...change, bytes: change.bytes.slice()}); }),
    forgetLeft: async (copy) => { store.left.delete(copy); },
    async settleLeft() {
      for (const [key, {id, mine, copy, name, source, bytes}] of store.left) {
        store.left.delete(key);
        const stored = kept.get(id), ours = stored && mine.includes(stored.meta.revision);
        if (stored && !ours && sameBytes(stored.bytes, bytes)) continue;
        const next = !stored ? describe({id, name, source, revision: 1}, bytes)
          : ours ? describe({...stored.meta, revision: stored.meta.revision + 1}, bytes)
          : describe({id: copy, name: copyName(name, [...kept.values()].map((e) => e.meta.name)), source, revision: 1}, bytes);
        kept.set(next.id, {meta: next, bytes});
      }
    },
    async remove(id) { const gone = kept.get(id) || null; kept.delete(id); return gone; },
    async put(record) { kept.set(record.meta.id, record); },
    // Call `op` named `name` once the gate is open: a write is refused while `failing`.
    async call(name, op) {
      store.calls.push(name);
      store.busiest = Math.max(store.busiest, ++store.busy);
      try {
        await gate;
        if (store.failing) throw store.failing;
        return op();
      } finally {
        store.busy--;
      }
    },
  };
  return store;
}
const quota = new DOMException("The quota has been exceeded.", "QuotaExceededError");

// A session of JSON values, as sessionStorage holds them.
function memorySession() {
  const values = new Map();
  return {values, get: (key) => (values.has(key) ? JSON.parse(values.get(key)) : null),
          set: (key, value) => { values.set(key, JSON.stringify(value)); return true; },
          remove: (key) => { values.delete(key); }};
}

// A tab: its editor's bytes, what it was told and said (`shown`, the
// messages standing now).
function tab(store, {session = memorySession(), time = clock()} = {}) {
  const t = {editor: new Uint8Array(0), said: [], unsaid: [], told: [], kept: [], shown: new Map(), session, time,
             limit: Infinity};
  t.keeping = createKeeping({
    session, timers: time, bytes: () => t.editor,
    put: (bytes) => {
      if (bytes.length > t.limit) throw new RangeError("Invalid string length");
      t.editor = bytes;
    },
    say: (key, text, actions = []) => { t.said.push([key, text, actions.map((a) => a.label)]); t.shown.set(key, text); },
    unsay: (key) => { t.unsaid.push(key); t.shown.delete(key); }, told: (what) => t.told.push(what), refresh: () => {},
    kept: (meta) => t.kept.push(meta && `${meta.id} ${meta.revision}`), save: () => {},
  });
  t.keeping.setStore(store);
  // Types `text` into the editor.
  t.type = (text) => { t.editor = Buffer.from(text, "latin1"); t.keeping.edited(t.editor.length); };
  return t;
}
const bytesOf = (store, id) => Buffer.from(store.kept.get(id).bytes).toString("latin1");
const waitKeep = async (t, ms) => { t.time.advance(ms); await t.keeping.keep(); };
const leftOf = (text, more) => ({id: "p1", mine: [1], copy: null, name: "n", source: "file",
                                 bytes: toBase64url(Buffer.from(text)), ...more});

test("an edit is kept after its delay, in the entry that the tab edits, one keep at a time", async () => {
  const store = memoryStore(), t = tab(store);
  t.keeping.show(Buffer.from("HAI"), null, {name: "hello.lol", source: "example"});
  assert.deepEqual(t.session.get(TAB), {example: "hello.lol"});
  assert.equal(store.kept.size, 0, "an example is not kept before its first edit");
  // [bytes of the program, when it is kept (ms)]: later for a larger one. No
  // keep is asked for: the edit's own timer keeps it.
  for (const [size, delay] of [[5, 400], [65536 * 10, 410], [64 << 20, 1424]]) {
    t.type("x".repeat(size));
    t.time.advance(delay - 1);
    await settle();
    assert.equal(store.calls.length, size === 5 ? 0 : size === 65536 * 10 ? 1 : 2, `${size} bytes: not before ${delay} ms`);
    t.time.advance(1);
    await until(() => store.kept.get("p1")?.meta.size === size, `${size} bytes kept at ${delay} ms`);
  }
  assert.deepEqual(store.kept.get("p1").meta.name, "hello.lol");
  assert.deepEqual(store.kept.get("p1").meta.source, "example");
  assert.deepEqual(t.kept, [null, "p1 1", "p1 2", "p1 3"]);
  assert.deepEqual(t.told, [{changed: "p1"}, {changed: "p1"}, {changed: "p1"}]);
  assert.deepEqual(t.session.get(TAB), {id: "p1"});
  assert.equal(store.kept.size, 1);
  // Nothing edited: nothing kept.
  await t.keeping.keep();
  assert.equal(t.told.length, 3);
  // An edit then another: one keep, of the last.
  t.type("a");
  t.time.advance(300);
  t.type("ab");
  t.time.advance(300);
  await settle();
  assert.equal(store.kept.get("p1").meta.size, 64 << 20, "the first edit's delay starts again");
  await waitKeep(t, 100);
  assert.equal(bytesOf(store, "p1"), "ab");
  // Keeps one at a time: an edit's keep and a keep asked for while one is
  // under way wait for it.
  const release = store.hold();
  t.type("abc");
  t.time.advance(400);
  await settle();
  t.type("abcd");
  const asked = t.keeping.keep();
  await settle();
  assert.equal(store.busy, 1, "one keep under way");
  release();
  await asked;
  assert.deepEqual([store.busiest, bytesOf(store, "p1"), store.kept.get("p1").meta.revision], [1, "abcd", 6]);
  // Another program put in drops an edit not kept yet (leaving first keeps
  // it): an example is not kept before its own first edit.
  t.type("abcde");
  t.keeping.show(Buffer.from("HAI"), null, {name: "loop.lol", source: "example"});
  await waitKeep(t, 10000);
  assert.deepEqual([store.kept.size, bytesOf(store, "p1")], [1, "abcd"]);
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
    mine.type("mine again");
    await waitKeep(mine, 400);
    const now = [...store.kept.values()].map((e) => [e.meta.id, e.meta.name, Buffer.from(e.bytes).toString("latin1")]);
    assert.deepEqual(now, entries, what);
    assert.equal(mine.keeping.current().id, "p2", what);
    assert.equal(mine.keeping.current().source, "file", what);
    assert.deepEqual(mine.said, [["tabs", said, []]], what);
  }
});

test("a keep refused: said until one succeeds, held in the tab's session, and tried again", async () => {
  const said = (size, held) => `This browser could not keep the program (${size.toLocaleString("en")} bytes: The quota has been exceeded.). ` +
    (held ? "This tab holds the change, after a reload too, and the page tries again; " : "The page tries again; ") +
    "save it as a file so as not to lose it.";
  // [the entry the tab edits before, the program's size]
  for (const [before, size] of [["none", 7], ["kept", 7], ["kept", LEFT_MAX + 1]]) {
    const what = `${before}, ${size} bytes`;
    const store = memoryStore(), t = tab(store);
    t.keeping.show(Buffer.from(""), null, {name: "q", source: "typed"});
    if (before === "kept") { t.keeping.mustKeep(); await t.keeping.keep(); }
    const revision = store.kept.get("p1")?.meta.revision;
    store.failing = quota;
    const program = "z".repeat(size);
    t.type(program);
    t.time.advance(400 + Math.floor(size / 65536));
    await until(() => t.shown.has("keep"), `${what}: said`);
    const held = size <= LEFT_MAX;
    assert.deepEqual(t.said.at(-1), ["keep", said(size, held), ["Save the program as a file"]], what);
    assert.deepEqual(t.session.get(LEFT), held
      ? {id: before === "kept" ? "p1" : null, mine: before === "kept" ? [1] : [], copy: null, name: "q", source: "typed",
         bytes: toBase64url(Buffer.from(program))} : null, `${what}: in the session`);
    // Tried again, later at each refusal, the message standing.
    const calls = store.calls.length;
    for (const wait of [RETRY_MS, 2 * RETRY_MS]) {
      t.time.advance(wait - 1);
      await settle();
      assert.equal(store.calls.length, calls + (wait === RETRY_MS ? 0 : 1), `${what}: not before ${wait} ms`);
      t.time.advance(1);
      await until(() => store.calls.length === calls + (wait === RETRY_MS ? 1 : 2), `${what}: tried again at ${wait} ms`);
      await settle();
      assert.ok(t.shown.has("keep"), `${what}: the message stands`);
    }
    assert.equal(store.kept.get("p1")?.meta.revision, revision, `${what}: nothing kept`);
    // The store keeps again: the next try keeps it, takes the message back and clears the session.
    store.failing = null;
    t.time.advance(4 * RETRY_MS);
    await until(() => t.keeping.current()?.size === size, `${what}: kept at last`);
    await settle();
    assert.equal(bytesOf(store, t.keeping.current().id), program, what);
    assert.ok(!t.shown.has("keep"), `${what}: the message taken back`);
    assert.equal(t.session.get(LEFT), null, `${what}: the session cleared`);
    assert.equal(store.kept.size, 1, what);
    // No more tries.
    const done = store.calls.length;
    t.time.advance(RETRY_MS * 100);
    await settle();
    assert.equal(store.calls.length, done, what);
  }
});

test("the page left with a change not kept yet, or being kept: left in the tab's session, then kept at once", async () => {
  // [how the tab stands, its program's size, the entry kept then, whether the change is in the session]
  const cases = [
    ["an entry of its own", 5, "p1", true],
    ["an entry that another tab changed", 5, "p2", true],
    ["nothing kept yet", 5, "p1", true],
    ["an entry of its own", LEFT_MAX + 1, "p1", false],
    ["no change", 5, null, false],
    ["a keep of its entry under way", 5, "p1", true],
    ["its first keep under way", 5, "p1", true],
  ];
  for (const [stands, size, entry, left] of cases) {
    const store = memoryStore(), t = tab(store);
    t.keeping.show(Buffer.from("old"), null, {name: "n", source: "file"});
    if (!["nothing kept yet", "its first keep under way"].includes(stands)) { t.keeping.mustKeep(); await t.keeping.keep(); }
    if (stands === "an entry that another tab changed") {  // and this tab not told yet
      await store.update(store.kept.get("p1").meta, Buffer.from("theirs"));
    }
    const program = "y".repeat(size);
    let release = null;
    if (stands !== "no change") t.type(program);
    if (stands.endsWith("under way")) {  // the program's own keep, not answered yet
      release = store.hold();
      t.time.advance(400);
      await settle();
      assert.equal(store.busy, 1, stands);
    }
    t.keeping.leaving();
    const what = `${stands}, ${size} bytes`;
    const record = left ? t.session.get(LEFT) : null;
    release?.();
    await settle();
    await settle();
    assert.equal(store.left.size, stands === "no change" ? 0 : 1, `${what}: left beside its entry`);
    await store.settleLeft();  // the next page
    if (entry) assert.equal(bytesOf(store, entry), program, what);
    else assert.equal(store.kept.size, 1, what);
    if (stands === "an entry that another tab changed") {
      assert.equal(bytesOf(store, "p1"), "theirs", `${what}: the newer revision not overwritten`);
      assert.equal(store.kept.get("p2").meta.name, "n (2)", what);
    }
    if (stands.endsWith("under way")) assert.equal(store.kept.size, 1, `${what}: one entry`);
    const mine = {"an entry that another tab changed": [1], "a keep of its entry under way": [1, 2],
                  "its first keep under way": [1], "nothing kept yet": []}[stands] || [1];
    assert.deepEqual(t.session.get(LEFT), left ? {
      id: stands === "an entry that another tab changed" ? "p1" : entry, mine,
      copy: record.copy, name: "n", source: "file",
      bytes: toBase64url(Buffer.from(program))} : null, what);
    if (entry) assert.deepEqual(t.session.get(TAB), {id: stands === "an entry that another tab changed" ? "p1" : entry},
                                `${what}: what a reload opens`);
    // Nothing is kept after the page was left, however long it waits.
    const before = store.calls.length;
    t.time.advance(100000);
    await settle();
    assert.equal(store.calls.length, before, what);
  }
  // With no store at all, the change is in the session all the same.
  const t = tab(null);
  t.keeping.show(Buffer.from("old"), null, {name: "n", source: "file"});
  t.type("none");
  t.keeping.leaving();
  assert.deepEqual(t.session.get(LEFT), {id: null, mine: [], copy: null, name: "n", source: "file",
                                         bytes: toBase64url(Buffer.from("none"))});
});

test("the change left behind in the tab is kept by its next page, and then cleared", async () => {
  // [the store's entry p1 (null: none; [bytes, revision]), what was left behind,
  //  the entries then ([id, name, bytes]), the entry the tab edits, what is said]
  const cases = [
    [null, leftOf("kept at last"), [["p1", "n", "kept at last"]], "p1"],
    [["older", 1], leftOf("newer"), [["p1", "n", "newer"]], "p1"],
    [["older", 2], leftOf("newer", {mine: [1, 2]}), [["p1", "n", "newer"]], "p1"],
    [["same", 1], leftOf("same"), [["p1", "n", "same"]], "p1"],
    [["theirs", 2], leftOf("mine"), [["p1", "n", "theirs"], ["p2", "n (2)", "mine"]], "p2",
     "Another tab changed 'n' too: this tab's version is kept as 'n (2)' in your programs."],
    [["theirs", 2], leftOf("mine", {copy: "c1"}), [["p1", "n", "theirs"], ["c1", "n (2)", "mine"]], "c1",
     "Another tab changed 'n' too: this tab's version is kept as 'n (2)' in your programs."],
    [["older", 1], {id: "p1", bytes: "not base64url!"}, [["p1", "n", "older"]], null],  // a record of no use
    [["older", 1], {id: "p1"}, [["p1", "n", "older"]], null],
  ];
  for (const [stored, record, entries, edits, said] of cases) {
    const store = memoryStore(), session = memorySession();
    if (stored) {
      await store.add(Buffer.from(stored[0] === "theirs" ? "older" : stored[0]), {id: "p1", name: "n", source: "file"});
      if (stored[1] === 2) await store.update(store.kept.get("p1").meta, Buffer.from(stored[0]));
    }
    if (record.copy) {  // the copy that the page left kept
      await store.add(Buffer.from("mine"), {id: "c1", name: "n (2)", source: "file"});
    }
    const revisions = [...store.kept.values()].map((e) => e.meta.revision);
    session.set(LEFT, record);
    const t = tab(store, {session});
    assert.equal(await t.keeping.takeLeftBehind(), false);
    const what = `${stored} and ${record.bytes}`;
    assert.deepEqual([...store.kept.values()].map((e) => [e.meta.id, e.meta.name, Buffer.from(e.bytes).toString("latin1")]),
                     entries, what);
    if (["same", "theirs"].includes(stored?.[0]) || !record.bytes?.match(/^[\w-]+$/)) {
      assert.deepEqual([...store.kept.values()].slice(0, revisions.length).map((e) => e.meta.revision), revisions,
                       `${what}: not written again`);
    }
    assert.equal(session.get(LEFT), null, `${what}: cleared`);
    assert.equal(t.keeping.current()?.id ?? null, edits, what);
    if (edits) assert.deepEqual(session.get(TAB), {id: edits}, what);
    assert.deepEqual(t.said.map((s) => s[1]), said ? [said] : [], what);
  }
  // A page back from the browser's cache clears it too, and keeps its program itself.
  const store = memoryStore(), session = memorySession(), t = tab(store, {session});
  t.keeping.show(Buffer.from("x"), null, {name: "", source: "typed"});
  t.type("back again");
  t.keeping.leaving();
  assert.notEqual(session.get(LEFT), null);
  await settle();
  assert.equal(store.left.size, 1);
  await t.keeping.back();
  assert.equal(session.get(LEFT), null);
  assert.equal(store.left.size, 0, "what it left in the store, dropped");
  assert.equal(bytesOf(store, "p1"), "back again");
});

test("the change left behind where the store still refuses: shown, held, and kept later, never over a newer keep", async () => {
  // [the store's entry p1 then (null: none), the entries once kept (p1, or a new one)]
  for (const [stored, entries] of [[null, [["p1", "left, then edited"]]],
                                    ["theirs", [["p1", "theirs"], ["new", "left, then edited"]]]]) {
    const store = memoryStore(), session = memorySession();
    await store.add(Buffer.from("older"), {id: "p1", name: "n", source: "file"});
    if (stored) await store.update(store.kept.get("p1").meta, Buffer.from(stored));
    else store.kept.delete("p1");
    session.set(LEFT, leftOf("left"));
    store.failing = quota;
    const t = tab(store, {session});
    assert.equal(await t.keeping.takeLeftBehind(), true, `${stored}: put in`);
    assert.equal(Buffer.from(t.editor).toString("latin1"), "left");
    assert.deepEqual(session.get(LEFT), leftOf("left"), `${stored}: still held`);
    assert.ok(t.shown.get("keep").startsWith("This browser could not keep the program (4 bytes: The quota has been exceeded.). " +
      "This tab holds the change"), stored);
    t.type("left, then edited");
    store.failing = null;
    t.time.advance(400);
    await until(() => session.get(LEFT) === null, `${stored}: kept`);
    assert.deepEqual([...store.kept.values()].map((e) => [e.meta.id === "p1" ? "p1" : "new",
                                                          Buffer.from(e.bytes).toString("latin1")]), entries, `${stored}: kept`);
    assert.ok(!t.shown.has("keep"));
  }
  // A store that does not answer is not asked: the change is shown, and said.
  const session = memorySession();
  session.set(LEFT, leftOf("left"));
  const t = tab(memoryStore(), {session});
  const why = new DOMException("the browser's storage did not answer within 30 s", "TimeoutError");
  assert.equal(await t.keeping.takeLeftBehind(why), true);
  assert.equal(Buffer.from(t.editor).toString("latin1"), "left");
  assert.match(t.shown.get("keep"), /\(4 bytes: the browser's storage did not answer within 30 s\)/);
});

test("a program that the editor cannot hold changes nothing: the tab goes on editing its own", async () => {
  const store = memoryStore(), t = tab(store);
  t.keeping.show(Buffer.from("mine"), null, {name: "mine.lol", source: "file"});
  t.keeping.mustKeep();
  await t.keeping.keep();
  t.limit = 100;
  assert.throws(() => t.keeping.show(new Uint8Array(101), null, {name: "huge.lol", source: "file"}), RangeError);
  assert.deepEqual([t.keeping.current().id, t.keeping.unkept().name, t.session.get(TAB)], ["p1", "mine.lol", {id: "p1"}]);
  t.type("mine, edited");
  t.time.advance(400);
  await until(() => store.kept.get("p1").meta.revision === 2, "kept");
  assert.deepEqual([store.kept.size, bytesOf(store, "p1"), store.kept.get("p1").meta.name], [1, "mine, edited", "mine.lol"]);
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
