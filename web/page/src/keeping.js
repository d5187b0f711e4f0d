// SPDX-License-Identifier: MIT
// What a tab keeps of its program, and when, with no browser in it (tested
// alone under node, web/test/keeping_test.mjs, with a store, a session and
// a clock of the test's own). The program is kept soon after each edit,
// in the entry that the tab edits, one keep at a time; an entry changed or
// deleted in another tab since is not overwritten: the tab's text is kept
// as an entry of its own, and the page says so. A keep that the store
// refuses is said, with the way out (the program saved as a file), until a
// keep succeeds; the change stays in the editor and in the tab's session,
// and is tried again. A change not yet kept as the page is left is left in
// the tab's session first, then kept with requests made at once; the
// tab's next page keeps it, or, where the store still refuses, shows it
// and goes on trying.
//
// Interface:
//   createKeeping({session, bytes, put, say, unsay, told, refresh, kept, save, timers})
//     -> {setStore(store), store(), current(), unkept(), keep(), edited(size), leaving(), back(),
//         takeLeftBehind(unanswered), show(program, meta, later), deleted(meta), undone(meta), renamed(id, name),
//         renamedElsewhere(id), copyName(meta), mustKeep()}
//   The store is storage.js's openStore(): list(), entry(id), read(id), add(bytes, meta), update(meta,
//   bytes), leaveBehind(change), forgetLeft(copy), settleLeft(), put(record), remove(id), rename(id, name),
//   newId().
//   `session` is the tab's
//   session storage as {get(key), set(key, value), remove(key)} of JSON values; bytes() gives the
//   editor's bytes and put(bytes, example) puts a program into it (and throws, changing nothing, where
//   the editor cannot hold it); say(key, text, actions) and
//   unsay(key) are messages.js's; told(what) tells the other tabs; refresh() draws the list again;
//   kept(meta) is told of each entry that the tab edits from then on; save() saves the program as a
//   file; `timers` has setTimeout and clearTimeout.
import {toBase64url, fromBase64url, sameBytes} from "./bytes.js";
import {copyName as secondName} from "./storage.js";

export const TAB = "lolex.tab";    // session: {id} of the entry this tab edits, or {example}
// session: {id, mine, copy, name, source, bytes}, a change not kept yet: the
// entry it is a change of (or will be kept as), the revisions of it that
// this tab kept, the entry that a copy of it may have been kept as
export const LEFT = "lolex.left";
export const LEFT_MAX = 1 << 20;   // the largest such change that the session is asked to hold
export const KEEP_MS = 400;        // from an edit to its keep, and 1 ms more for each 64 KiB
// From a keep refused to the next try, doubled at each refusal up to RETRY_MAX_MS.
export const RETRY_MS = 2000, RETRY_MAX_MS = 60000;

// What the list and the messages call a program.
export const titleOf = (meta) => meta.name || meta.first || "an empty program";
export const quoted = (meta) => `'${titleOf(meta)}'`;

export function createKeeping({session, bytes, put, say, unsay, told, refresh, kept = () => {}, save,
                               timers = globalThis}) {
  let store = null;
  let current = null;   // the entry this tab edits, or null: nothing kept yet
  let unkept = {name: "", source: "typed"};  // what a program not kept yet will be kept as
  let basis = null;     // the change left behind that the program not kept yet is, where it is one
  let dirty = false;    // edited since it was last kept
  let orphan = null;    // the entry deleted while this tab showed it, unchanged since
  let inFlight = null;  // the entry that the keep under way writes, which leaving the page may cut short
  let refusals = 0;     // keeps refused in a row
  let leaves = 0;       // times the page was left: a keep begun before is no longer the last word
  let leftAs = null;    // the key of what the page left in the store as it was left last
  let keeping = Promise.resolve();
  let timer = 0;

  function setCurrent(meta) {
    current = meta;
    if (meta) session.set(TAB, {id: meta.id});
    kept(meta);
  }

  // A name for a second entry of `meta`'s program: "name (2)", "name (3)", ...
  async function copyName(meta) {
    return meta.name ? secondName(meta.name, (await store.list()).map((m) => m.name)) : "";
  }

  const kindOf = (meta) => ({name: meta.name, source: meta.source});

  // Leaves `program` in the tab's session as a change of `entry` (or, with
  // none, of a new entry `id`); whether it is there.
  function leaveInSession(program, entry, {id = entry?.id ?? null, copy = null, mine = entry ? [entry.revision] : []} = {}) {
    if (program.length > LEFT_MAX) return false;
    const about = entry || basis || unkept;
    return session.set(LEFT, {id, mine, copy, ...kindOf(about), bytes: toBase64url(program)});
  }

  // The keep refused: said until one succeeds, and tried again later.
  function refused(program, error, held) {
    dirty = true;
    refusals++;
    say("keep", `This browser could not keep the program (${program.length.toLocaleString("en")} bytes: ` +
      `${error?.message || error?.name || error}). ` +
      (held ? "This tab holds the change, after a reload too, and the page tries again; " : "The page tries again; ") +
      "save it as a file so as not to lose it.", [{label: "Save the program as a file", act: save}]);
    timers.clearTimeout(timer);
    timer = timers.setTimeout(keep, Math.min(RETRY_MS * 2 ** (refusals - 1), RETRY_MAX_MS));
  }

  // Keeps `program` as the change `left` that a page of this tab left
  // behind: as the copy that its page kept of it, where there is one; in
  // its entry, where that is gone, holds these bytes already, or is as
  // this tab kept it; else (another tab kept it since) as an entry of its
  // own, and said. Its entry.
  async function keepLeft(left, program) {
    const apart = (was, meta) => {
      say("tabs", `Another tab changed ${quoted(was)} too: this tab's version is kept as ${quoted(meta)} in your programs.`);
      return meta;
    };
    const copy = left.copy && left.copy !== left.id && (await store.read(left.copy));
    if (copy) {
      const meta = sameBytes(copy.bytes, program) ? copy.meta : ((await store.update(copy.meta, program)) || copy.meta);
      return apart((await store.entry(left.id)) || left, meta);
    }
    const stored = left.id ? await store.read(left.id) : null;
    if (!stored) return store.add(program, {...kindOf(left), ...(left.id ? {id: left.id} : {})});
    if (sameBytes(stored.bytes, program)) return stored.meta;
    if (left.mine.includes(stored.meta.revision)) {
      const next = await store.update(stored.meta, program);
      if (next) return next;
    }
    return apart(stored.meta, await store.add(program, {name: await copyName(stored.meta), source: left.source}));
  }

  async function keepNow() {
    if (!dirty || !store) return;
    dirty = false;
    const program = bytes(), at = leaves;
    try {
      if (!current && basis) {
        setCurrent(await keepLeft(basis, program));
        basis = null;
      } else if (!current) {
        const adding = store.add(program, unkept);
        inFlight = adding.meta;
        setCurrent(await adding);
      } else {
        inFlight = {...current, revision: current.revision + 1};
        const next = await store.update(current, program);
        if (next) {
          setCurrent(next);
        } else {
          // Changed or deleted in another tab since: this tab's text is kept apart.
          const was = current, stored = await store.entry(was.id);
          const name = stored ? await copyName(was) : was.name;
          setCurrent(await store.add(program, {name, source: was.source}));
          say("tabs", stored
            ? `Another tab changed ${quoted(was)} too: this tab's version is kept as ${quoted(current)} in your programs.`
            : `${quoted(was)} was deleted in another tab: this tab's version is kept again in your programs.`);
        }
      }
      refusals = 0;
      if (at === leaves) session.remove(LEFT);
      unsay("keep");
      told({changed: current.id});
      refresh();
    } catch (e) {
      if (at !== leaves) return;  // the page left since holds what it had
      refused(program, e, current ? leaveInSession(program, current) : leaveInSession(program, null, basis || {}));
    } finally {
      inFlight = null;
    }
  }
  const keep = () => (keeping = keeping.then(keepNow));

  // After an edit: the program is kept soon (later for a large one, whose
  // bytes take longer to copy).
  function edited(size) {
    dirty = true;
    orphan = null;
    timers.clearTimeout(timer);
    timer = timers.setTimeout(keep, KEEP_MS + Math.floor(size / 65536));
  }

  // The page is being left: what was not kept yet (or is being kept) is
  // left in this tab's session first, which is written at once and which
  // the tab's next page keeps (takeLeftBehind()); then in the store, with
  // requests made at once (no answer of the store's can be waited for
  // now), beside its entry, which the next page of any tab keeps in the
  // entry where that is still as this tab kept it, else as an entry of its
  // own (the store's settleLeft()). The browser may end a transaction of a
  // page being left before it is done: the session holds a change of up
  // to LEFT_MAX bytes.
  function leaving() {
    timers.clearTimeout(timer);
    if (!(dirty || inFlight)) return;
    dirty = false;
    leaves++;
    const program = bytes();
    if (!current && !inFlight && basis) {
      leaveInSession(program, null, basis);
      return;
    }
    const entry = current || inFlight;
    const mine = entry ? [entry.revision, ...(current && inFlight ? [inFlight.revision] : [])] : [];
    const copy = store ? store.newId() : null, id = entry ? entry.id : copy;
    leaveInSession(program, entry, {id, copy, mine});
    if (!entry && id) {  // what a reload of this tab opens, and what a page back from the cache keeps
      session.set(TAB, {id});
      unkept = {...unkept, id};
    }
    try {
      store.leaveBehind({id, mine, copy, ...kindOf(entry || unkept), bytes: program}).catch(() => { /* the session holds it */ });
      leftAs = copy;
    } catch { /* no store, or one that failed at once: the session holds it */ }
  }

  // The page comes back from the browser's cache, alive: it goes on keeping
  // its program itself, again in case the store had not finished.
  function back() {
    session.remove(LEFT);
    if (leftAs) store.forgetLeft(leftAs).catch(() => { /* kept beside its entry, then */ });
    leftAs = null;
    dirty = true;
    return keep();
  }

  // The change that the page of this tab left behind, kept. Where the
  // store cannot keep it (or `unanswered`, the store's failure, says that it
  // is not to be asked), the change is put in the editor as the tab's
  // program, stays in the session, and is kept later: then true.
  async function takeLeftBehind(unanswered = null) {
    // What the pages of every tab left in the store first.
    const failure = unanswered || (store ? await store.settleLeft().then(() => null, (e) => e) : new Error("no store"));
    const left = session.get(LEFT);
    const program = typeof left?.bytes === "string" ? fromBase64url(left.bytes) : null;
    if (!program) {  // none, or a record of no use
      session.remove(LEFT);
      return false;
    }
    const record = {id: typeof left.id === "string" ? left.id : null, copy: typeof left.copy === "string" ? left.copy : null,
                    mine: Array.isArray(left.mine) ? left.mine : [], name: String(left.name ?? ""),
                    source: String(left.source || "typed")};
    try {
      if (failure) throw failure;
      setCurrent(await keepLeft(record, program));
      session.remove(LEFT);
      return false;
    } catch (e) {
      show(program, null, kindOf(record));
      basis = record;
      refused(program, e, true);
      return true;
    }
  }

  // Puts in program `bytes`, kept as entry `meta` (or not kept yet, to be
  // kept as `later`). Where the editor cannot hold it, it throws, and
  // nothing has changed.
  function show(program, meta, later = null) {
    put(program, later?.source === "example" ? later.name : "");
    timers.clearTimeout(timer);
    orphan = null;
    basis = null;
    dirty = false;
    setCurrent(meta);
    if (later) { unkept = later; session.set(TAB, later.source === "example" ? {example: later.name} : {}); }
    refresh();
  }

  return {
    setStore: (s) => { store = s; },
    store: () => store,
    current: () => current,
    unkept: () => unkept,
    keep, edited, leaving, back, takeLeftBehind, show, copyName,
    // A program brought in, not kept yet: kept at the next keep().
    mustKeep: () => { dirty = true; },
    // Entry `meta` was deleted here: the editor keeps the text of the one
    // it showed, and an edit keeps it again, as a new entry.
    deleted(meta) {
      if (current?.id !== meta.id) return;
      orphan = meta.id;
      unkept = kindOf(meta);
      current = null;
      session.set(TAB, {});
    },
    // The deletion of `meta` undone: the program open here, unchanged
    // since, is its entry again, from now on (an edit made before the
    // entry is back is kept after it).
    undone(meta) { if (orphan === meta.id) setCurrent(meta); },
    renamed(id, name) { if (current?.id === id) current = {...current, name}; },
    // Another tab renamed entry `id`.
    async renamedElsewhere(id) {
      if (!current || id !== current.id) return;
      const m = await store.entry(current.id);
      if (m && current?.id === m.id) current = {...current, name: m.name};
    },
  };
}
