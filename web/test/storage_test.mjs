// SPDX-License-Identifier: MIT
// The programs kept (src/storage.js's store), on an IndexedDB and a clock
// of the test's own (indexeddb.mjs, clock.mjs): entries kept, read and
// listed; entries that are not this page's left out and named; a keep that
// the quota refuses; the database closed under the page opened again; a
// database that throws or does not answer, within a bound that grows with
// the bytes written; a keep while the page is left that finds a newer
// revision of another tab's kept apart.
import {test} from "node:test";
import assert from "node:assert/strict";
import {openStore, BOUND_MS, BOUND_MS_PER_MIB} from "../page/src/storage.js";
import {fakeIndexedDB} from "./indexeddb.mjs";
import {clock, outcome, settle, until} from "./clock.mjs";

const bytes = (text) => new Uint8Array(Buffer.from(text, "latin1"));
const textOf = (b) => Buffer.from(b).toString("latin1");
async function setUp() {
  const factory = fakeIndexedDB(), time = clock();
  const store = await openStore({factory, timers: time});
  return {factory, time, store};
}
// What `promise` came to, once it has.
async function settled(promise) {
  const seen = outcome(promise);
  await until(() => seen.state !== "waiting", "an answer");
  return seen;
}

test("programs kept, read and listed; entries that are not this page's left out and named", async () => {
  const {factory, store} = await setUp();
  const a = await store.add(bytes("HAI 1.2\nKTHXBYE\n"), {name: "a.lol", source: "file"});
  const b = await store.add(bytes("BTW b"), {source: "typed"});
  assert.deepEqual([a.revision, a.size, a.first, b.first], [1, 16, "HAI 1.2", "BTW b"]);
  const good = {name: "x", source: "typed", changed: 5, size: 3, first: "abc", revision: 1};
  // [the entry, its bytes, why it is left out (by the list, or where read)]
  const foreign = [
    [{...good, id: "f1", changed: undefined}, bytes("abc"), "no time of its last change"],
    [{...good, id: "f2", name: undefined}, bytes("abc"), "no name"],
    [{...good, id: 7}, bytes("abc"), "no id"],
    [{...good, id: "f3", size: "3"}, bytes("abc"), "no size"],
    [{...good, id: "f4", revision: 0}, bytes("abc"), "no revision"],
    [{...good, id: "f5"}, "abc", "bytes that are not a program's"],
    [{...good, id: "f6"}, new ArrayBuffer(3), "bytes that are not a program's"],
    [{...good, id: "f7"}, new Blob(["abc"]), "bytes that are not a program's"],
    [{...good, id: "f8"}, undefined, "no bytes"],
  ];
  for (const [meta, value] of foreign) {
    factory.putRaw("programs", meta.id, meta);
    if (value !== undefined) factory.putRaw("bytes", meta.id, value);
  }
  const listed = (await store.list()).map((m) => m.id);
  assert.deepEqual(listed.filter((id) => [a.id, b.id].includes(id)).length, 2);
  for (const [meta, , why] of foreign) {
    const id = String(meta.id);
    if (typeof meta.id === "string") assert.equal(await store.read(meta.id), null, id);
    assert.equal(store.skipped.get(id)?.why, why, id);
  }
  assert.deepEqual((await store.list()).map((m) => m.id).sort(), [a.id, b.id].sort(), "only this page's, after a read");
  assert.equal(textOf((await store.read(a.id)).bytes), "HAI 1.2\nKTHXBYE\n");
  assert.equal(await store.rename("f1", "renamed"), null, "a foreign entry is never changed");
  assert.equal(await store.remove("f2"), null);
  assert.equal(factory.data.get("programs").get("f1").name, "x");
});

test("a keep that the quota refuses fails, and keeps nothing", async () => {
  const {factory, store} = await setUp();
  factory.quota = 10;
  const kept = await store.add(bytes("0123456789"));
  const refused = await settled(store.add(bytes("a")));
  assert.equal(refused.state, "rejected");
  assert.equal(refused.error.name, "QuotaExceededError");
  const update = await settled(store.update(kept, bytes("0123456789a")));
  assert.equal(update.error.name, "QuotaExceededError");
  assert.deepEqual((await store.list()).map((m) => [m.id, m.revision]), [[kept.id, 1]]);
  assert.equal(textOf((await store.read(kept.id)).bytes), "0123456789");
});

test("the database closed under the page is opened again", async () => {
  const {factory, store} = await setUp();
  await store.add(bytes("before"));
  assert.equal(factory.opened, 1);
  factory.closeAll();  // the site's data cleared while the page is open
  assert.deepEqual(await store.list(), []);
  const meta = await store.add(bytes("after"));
  assert.equal(textOf((await store.read(meta.id)).bytes), "after");
  assert.equal(factory.opened, 2);
  // A transaction that finds it closed before its close event came.
  for (const db of [store.db]) db.closed = true;
  assert.equal((await store.list()).length, 1);
  assert.equal(factory.opened, 3);
});

test("a database that throws or does not answer: a failure, within a bound that grows with the bytes written", async () => {
  const {factory, time, store} = await setUp();
  // [what it does, the call, its bound (ms)]
  const cases = [
    ["does not answer", () => store.list(), BOUND_MS],
    ["does not answer", () => store.add(new Uint8Array(2 ** 21)), BOUND_MS + 2 * BOUND_MS_PER_MIB],
  ];
  for (const [what, call, bound] of cases) {
    factory.hang = true;
    const seen = outcome(call());
    await settle();
    time.advance(bound - 1);
    await settle();
    assert.equal(seen.state, "waiting", `${what}: not before ${bound} ms`);
    time.advance(1);
    await until(() => seen.state !== "waiting", what);
    assert.equal(seen.error.name, "TimeoutError");
    assert.equal(seen.error.message, `the browser's storage did not answer within ${Math.round(bound / 1000)} s`);
    factory.hang = false;
    assert.deepEqual(await store.list(), [], `${what}: answers again`);
  }
  factory.throws = new DOMException("Internal error.", "UnknownError");
  const thrown = await settled(store.list());
  assert.equal(thrown.error.name, "UnknownError");
  factory.throws = null;
  // Opening that never answers.
  const hung = fakeIndexedDB(), clock2 = clock();
  hung.hangOpen = true;
  const opening = outcome(openStore({factory: hung, timers: clock2}));
  await settle();
  clock2.advance(BOUND_MS);
  await until(() => opening.state !== "waiting", "opening");
  assert.equal(opening.error.name, "TimeoutError");
  assert.equal((await settled(openStore({factory: null}))).error.message, "this browser has no IndexedDB");
});

test("the changes left behind as pages are left: kept in place where the revision is the page's, else kept apart", async () => {
  const {factory, store} = await setUp();
  const mine = await store.add(bytes("one"), {name: "n", source: "file"}), {id} = mine;
  const leftBehind = () => [...factory.data.get("state").keys()].filter((k) => k.startsWith("left:"));
  const entries = async () => (await Promise.all((await store.list()).map(async (m) =>
    [m.id, m.name, m.revision, textOf((await store.read(m.id)).bytes)]))).sort((a, b) => (a[0] < b[0] ? -1 : 1));
  // [the change, then the entries once kept: [id, name, revision, bytes]]
  const cases = [
    [{mine: [1], copy: "c1", bytes: "two"}, [[id, "n", 2, "two"]]],
    // Revision 3 kept by a keep of the page's still under way as it was left: its own too.
    ["another keep", null, [[id, "n", 3, "three"]]],
    [{mine: [2, 3], copy: "c2", bytes: "four"}, [[id, "n", 4, "four"]]],
    // Another tab kept revision 5 since: kept apart, named as a second one.
    ["another tab", null, [[id, "n", 5, "theirs"]]],
    [{mine: [4], copy: "c3", bytes: "mine"}, [["c3", "n (2)", 1, "mine"], [id, "n", 5, "theirs"]]],
    // The same bytes as the entry's: nothing new.
    [{mine: [4], copy: "c4", bytes: "theirs"}, [["c3", "n (2)", 1, "mine"], [id, "n", 5, "theirs"]]],
  ];
  for (const [change, then, want] of cases) {
    if (change === "another keep") await store.update((await store.entry(id)), bytes("three"));
    else if (change === "another tab") await store.update((await store.entry(id)), bytes("theirs"));
    else {
      const before = await entries();
      await store.leaveBehind({id, name: "n", source: "file", ...change, bytes: bytes(change.bytes)});
      assert.deepEqual(leftBehind(), [`left:${change.copy}`], `${change.bytes}: beside the entry`);
      assert.deepEqual(await entries(), before, `${change.bytes}: no entry changed as the page is left`);
      await store.settleLeft();
    }
    assert.deepEqual(await entries(), then || want, JSON.stringify(change));
    assert.deepEqual(leftBehind(), [], "kept, then dropped");
  }
  // An entry deleted since, and one new: kept as they were left; two
  // changes of one entry, the older first; a record of no use dropped.
  await store.remove(id);
  await store.leaveBehind({id, mine: [5], copy: "c5", name: "n", source: "file", bytes: bytes("back")});
  await store.leaveBehind({id: "new", mine: [], copy: "new", name: "", source: "typed", bytes: bytes("first")});
  await store.leaveBehind({id: "new", mine: [], copy: "new2", name: "", source: "typed", bytes: bytes("second")});
  factory.putRaw("state", "left:junk", {id: 5, bytes: "abc"});
  factory.putRaw("state", "migrated", "kept");
  await store.settleLeft();
  assert.deepEqual(await entries(), [["c3", "n (2)", 1, "mine"], [id, "n", 1, "back"], ["new", "", 1, "second"]].sort(
    (a, b) => (a[0] < b[0] ? -1 : 1)));
  assert.deepEqual([...factory.data.get("state").keys()], ["migrated"]);
  // Forgotten (the page came back alive): nothing kept.
  await store.leaveBehind({id, mine: [1], copy: "c6", name: "n", source: "file", bytes: bytes("gone")});
  await store.forgetLeft("c6");
  await store.settleLeft();
  assert.equal(textOf((await store.read(id)).bytes), "back");
});
