// SPDX-License-Identifier: MIT
// What a tab keeps of its program, and when, with no browser in it (tested
// alone under node, web/test/keeping_test.mjs, with a store, a session and
// a clock of the test's own). The program is kept soon after each edit,
// in the entry that the tab edits; an entry changed or deleted in another
// tab since is not overwritten: the tab's text is kept as an entry of its
// own, and the page says so. A change not yet kept as the page is left is
// kept with requests made at once, and also left in the tab's session,
// which the tab's next page keeps.
//
// Interface:
//   createKeeping({session, bytes, put, say, unsay, told, refresh, kept, save, timers})
//     -> {setStore(store), store(), current(), unkept(), keep(), edited(size), leaving(), back(),
//         takeLeftBehind(), show(program, meta, later), deleted(meta), undone(meta), renamed(id, name),
//         changedElsewhere(id), renamedElsewhere(id), copyName(meta)}
//   The store is storage.js's openStore(): list(), entry(id), read(id), add(bytes, meta), update(meta,
//   bytes), overwrite(meta, bytes), put(record), remove(id), rename(id, name). `session` is the tab's
//   session storage as {get(key), set(key, value), remove(key)} of JSON values; bytes() gives the
//   editor's bytes and put(bytes, example) puts a program into it; say(key, text, actions) and
//   unsay(key) are messages.js's; told(what) tells the other tabs; refresh() draws the list again;
//   kept(meta) is told of each entry that the tab edits from then on; save() saves the program as a
//   file; `timers` has setTimeout and clearTimeout.
import {toBase64url, fromBase64url, sameBytes} from "./bytes.js";

export const TAB = "lolex.tab";    // session: {id} of the entry this tab edits, or {example}
export const LEFT = "lolex.left";  // session: {id, name, source, bytes}, a change not yet kept as the page was left
export const LEFT_MAX = 1 << 20;   // the largest such change that the session is asked to hold

// What the list and the messages call a program.
export const titleOf = (meta) => meta.name || meta.first || "an empty program";
export const quoted = (meta) => `'${titleOf(meta)}'`;

export function createKeeping({session, bytes, put, say, unsay, told, refresh, kept = () => {}, save,
                               timers = globalThis}) {
  let store = null;
  let current = null;   // the entry this tab edits, or null: nothing kept yet
  let unkept = {name: "", source: "typed"};  // what a program not kept yet will be kept as
  let dirty = false;    // edited since it was last kept
  let stale = false;    // another tab has kept the entry since this tab read it
  let orphan = null;    // the entry deleted while this tab showed it, unchanged since
  let keeping = Promise.resolve();
  let timer = 0;

  function setCurrent(meta) {
    current = meta;
    stale = false;
    if (meta) session.set(TAB, {id: meta.id});
    kept(meta);
  }

  // A name for a second entry of `meta`'s program: "name (2)", "name (3)", ...
  async function copyName(meta) {
    if (!meta.name) return "";
    const names = new Set((await store.list()).map((m) => m.name));
    let n = 2;
    while (names.has(`${meta.name} (${n})`)) n++;
    return `${meta.name} (${n})`;
  }

  let inFlight = false;  // a keep under way, which leaving the page may cut short
  async function keepNow() {
    if (!dirty || !store) return;
    dirty = false;
    inFlight = true;
    const program = bytes();
    try {
      if (!current) {
        setCurrent(await store.add(program, unkept));
      } else {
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
      unsay("keep");
      told({changed: current.id});
      refresh();
    } catch (e) {
      dirty = true;
      say("keep", `This browser could not keep the program (${program.length.toLocaleString("en")} bytes: ${e.message || e.name}). ` +
        "Save it as a file so as not to lose it.", [{label: "Save the program as a file", act: save}]);
    } finally {
      inFlight = false;
    }
  }
  const keep = () => (keeping = keeping.then(keepNow));

  // After an edit: the program is kept soon (later for a large one, whose
  // bytes take longer to copy).
  function edited(size) {
    dirty = true;
    orphan = null;
    timers.clearTimeout(timer);
    timer = timers.setTimeout(keep, 400 + size / 65536);
  }

  // The page is being left: what was not kept yet is, with requests made
  // at once (no answer of the store's can be waited for now).
  // The browser may end a transaction of a page being left before it is
  // done, so a change of up to LEFT_MAX bytes is also left in this tab's
  // session, which is written at once; the next page of the tab keeps it
  // (takeLeftBehind()), whether or not the store had.
  function leaving() {
    timers.clearTimeout(timer);
    if (!(dirty || inFlight) || !store) return;
    dirty = false;
    const program = bytes();
    let entry;
    if (current && !stale) {
      entry = current;
      store.overwrite(current, program).catch(() => {});
    } else {
      const adding = store.add(program, current ? {name: current.name, source: current.source} : unkept);
      entry = adding.meta;
      session.set(TAB, {id: entry.id});  // what a reload of this tab opens
      adding.catch(() => {});
    }
    if (program.length <= LEFT_MAX) {
      session.set(LEFT, {id: entry.id, name: entry.name, source: entry.source, bytes: toBase64url(program)});
    }
  }

  // The page comes back from the browser's cache, alive: it goes on keeping
  // its program itself, again in case the store had not finished.
  function back() {
    session.remove(LEFT);
    dirty = true;
    return keep();
  }

  // The change that the page of this tab left behind, kept.
  async function takeLeftBehind() {
    const left = session.get(LEFT);
    if (!left) return;
    try {
      const program = fromBase64url(left.bytes);
      const stored = await store.entry(left.id);
      if (!stored) await store.add(program, {id: left.id, name: left.name, source: left.source});
      else if (!sameBytes((await store.read(left.id))?.bytes, program)) await store.overwrite(stored, program);
    } catch { /* a record of no use: dropped */ }
    session.remove(LEFT);
  }

  // Puts in program `bytes`, kept as entry `meta` (or not kept yet, to be
  // kept as `later`).
  function show(program, meta, later = null) {
    timers.clearTimeout(timer);
    orphan = null;
    dirty = false;
    setCurrent(meta);
    if (later) { unkept = later; session.set(TAB, later.source === "example" ? {example: later.name} : {}); }
    put(program, later?.source === "example" ? later.name : "");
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
      unkept = {name: meta.name, source: meta.source};
      current = null;
      session.set(TAB, {});
    },
    // The deletion of `meta` undone: the program open here, unchanged
    // since, is its entry again, from now on (an edit made before the
    // entry is back is kept after it).
    undone(meta) { if (orphan === meta.id) setCurrent(meta); },
    renamed(id, name) { if (current?.id === id) current = {...current, name}; },
    // Another tab kept entry `id`, or renamed it.
    changedElsewhere(id) { if (current && id === current.id) stale = true; },
    async renamedElsewhere(id) {
      if (!current || id !== current.id) return;
      const m = await store.entry(current.id);
      if (m && current?.id === m.id) current = {...current, name: m.name};
    },
  };
}
