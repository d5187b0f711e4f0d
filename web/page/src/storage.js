// SPDX-License-Identifier: MIT
// Where programs are kept: the user's programs in this browser's IndexedDB
// (any size the browser can hold, each program an entry of its own), and a
// program in a link, the page's address with the program compressed
// (deflate) in its fragment, which the browser sends to no server.
import {bytesOfText, toBase64url, fromBase64url, sameBytes} from "./bytes.js";
import {viewFields, viewOfFields} from "./view-link.js";

// The most that a link's program may inflate to: a larger one is refused
// before it is inflated any further.
export const LINK_CAP = 64 << 20;

// ---- Streams in slices ----------------------------------------------------------

// Lets the page handle what waits (input, drawing) before going on.
export const yieldToPage = () => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(0);
});

// More than `cap` bytes came out of a stream.
class TooLarge extends Error {}

// `input` through `stream` (a CompressionStream or DecompressionStream), fed
// `step` bytes at a time, so that no one step does much work (a deflate
// stream inflates at most about a thousand times its input), the page
// getting its turn every few milliseconds; stops as soon as more than `cap`
// bytes have come out.
async function through(input, stream, {step = 1 << 16, cap = Infinity} = {}) {
  const writer = stream.writable.getWriter(), reader = stream.readable.getReader();
  const parts = [];
  let size = 0, error = null;
  const reading = (async () => {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) return;
      size += value.length;
      if (size > cap) throw new TooLarge();
      parts.push(value);
    }
  })().catch((e) => {
    error = error || e;
    reader.cancel().catch(() => {});
    writer.abort(e).catch(() => {});
  });
  let slice = performance.now();
  for (let at = 0; at < input.length && !error; at += step) {
    try { await writer.write(input.subarray(at, at + step)); } catch (e) { error = error || e; }
    if (performance.now() - slice > 8) { await yieldToPage(); slice = performance.now(); }
  }
  if (!error) await writer.close().catch((e) => { error = error || e; });
  await reading;
  if (error) throw error;
  const out = new Uint8Array(size);
  for (let at = 0, i = 0; i < parts.length; at += parts[i].length, i++) out.set(parts[i], at);
  return out;
}

// ---- Links ------------------------------------------------------------------------

// A link whose program cannot be read: cut short, or changed by hand.
export class DamagedLink extends Error {}
// A link whose program inflates to more than LINK_CAP bytes.
export class LargeLink extends Error {}

// A name as a link carries it: no control characters or path separators,
// and not too long to show.
export const cleanName = (name) => String(name || "").replace(/[\u0000-\u001f\u007f/\\]/g, "").trim().slice(0, 120);

// The fragment of a link to `bytes`, named `name` (the file or example it
// came from) where it has one, and opening in `view` (view-link.js's) where
// one is given: `#name=...&at=...&view=...&program=...`, the program last,
// so that a link cut short is always a program cut short.
export async function linkFragment(bytes, name = "", view = null) {
  const packed = toBase64url(await through(bytes, new CompressionStream("deflate-raw")));
  name = cleanName(name);
  return "#" + (name ? `name=${encodeURIComponent(name)}&` : "") + (view ? viewFields(view) : "") + "program=" + packed;
}

// Whether `hash` holds a link's program: its field "program", the last,
// after any others.
export const isLink = (hash) => /^#([^&]*&)*program=/.test(hash);

// {bytes, name, view} of a link's fragment, or null where `hash` holds no
// link; throws a DamagedLink where it holds one whose program cannot be
// read, a LargeLink where its program is larger than LINK_CAP. The view is
// what the link's fields of it say that can be read (view-link.js): a link
// of the program alone, or one whose view cannot be read, opens in none.
export async function programOfFragment(hash) {
  if (!isLink(hash)) return null;
  const fields = new URLSearchParams(hash.slice(1));
  const packed = fromBase64url(fields.get("program"));
  if (!packed) throw new DamagedLink("the link is not base64url");
  try {
    return {bytes: await through(packed, new DecompressionStream("deflate-raw"), {step: 1024, cap: LINK_CAP}),
            name: cleanName(fields.get("name")), view: viewOfFields(fields)};
  } catch (e) {
    if (e instanceof TooLarge) throw new LargeLink("the link's program is larger than the page opens");
    throw new DamagedLink("the link's program does not decompress");
  }
}

// A short signature of a text or of bytes (its length and FNV-1a), to know
// a link, or a link's program, again.
export function signature(data) {
  let h = 0x811c9dc5;
  if (typeof data === "string") for (let i = 0; i < data.length; i++) h = Math.imul(h ^ data.charCodeAt(i), 0x01000193);
  else for (let i = 0; i < data.length; i++) h = Math.imul(h ^ data[i], 0x01000193);
  return `${data.length}:${(h >>> 0).toString(16)}`;
}

// ---- The programs kept ------------------------------------------------------------
//
// Database "lolex": store "programs", what the list shows of each program
// ({id, name, source, changed, size, first, revision, origin, example}:
// the name it was given or came with, or ""; where it came from, "file",
// "example", "link", "typed" or "kept" (by an older page); the time of its
// last change; its size; its first line; how many times it has been kept;
// for a program from a link, the signature of the link's bytes, and for
// one begun from an example, the example's name); store "bytes",
// each program's bytes under its id; store "state", what was moved from an
// older page's localStorage, and the changes that pages left behind as
// they were left, until a page keeps them.
//
// The database is opened again where the browser closed it under the page
// (its storage cleared while the page is open). Each answer of the
// database's is waited for at most BOUND_MS, and BOUND_MS_PER_MIB more for
// each MiB written (it takes far less, waiting for the keeps before it
// included): one that does not come in time is a failure, a TimeoutError. An entry that is not one of this page's (made
// by another page of the same origin, or broken) is left out of the list,
// never changed, and named in `skipped`.

export const BOUND_MS = 30000, BOUND_MS_PER_MIB = 4000;

const OLD_KEY = "lolex.program";
const LEFT_KEY = "left:";  // store "state": a change that a page left behind (leaveBehind())
const request = (r) => new Promise((resolve, reject) => {
  r.onsuccess = () => resolve(r.result);
  r.onerror = () => reject(r.error);
});
const finished = (tx) => new Promise((resolve, reject) => {
  tx.oncomplete = () => resolve();
  tx.onerror = tx.onabort = () => reject(tx.error || new DOMException("The transaction was aborted", "AbortError"));
});
// The requests of a transaction are all made: it is finished sooner
// (which counts while the page is being left).
const commit = (tx) => { try { tx.commit?.(); } catch { /* finished already: finished(tx) says how */ } };
export const newId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

// The first line of `bytes` as the list shows it: read as UTF-8, its runs
// of blanks and control bytes one space, at most 60 characters.
const utf8 = new TextDecoder("utf-8");
export function firstLine(bytes) {
  let end = bytes.indexOf(0x0a);
  if (end < 0 || end > 240) end = Math.min(bytes.length, 240);
  const text = utf8.decode(bytes.subarray(0, end)).replace(/[\u0000-\u0020\u007f-\u009f]+/g, " ").trim();
  return text.length > 60 ? text.slice(0, 59) + "…" : text;
}

function describe(meta, bytes, changed = Date.now()) {
  return {...meta, changed, size: bytes.length, first: firstLine(bytes)};
}

// What is wrong with `meta` as one of this page's entries, or "".
export function faultOf(meta) {
  if (!meta || typeof meta !== "object") return "not an entry";
  if (typeof meta.id !== "string" || !meta.id) return "no id";
  if (typeof meta.name !== "string") return "no name";
  if (typeof meta.source !== "string") return "no source";
  if (!Number.isFinite(meta.changed)) return "no time of its last change";
  if (!Number.isSafeInteger(meta.size) || meta.size < 0) return "no size";
  if (typeof meta.first !== "string") return "no first line";
  if (!Number.isSafeInteger(meta.revision) || meta.revision < 1) return "no revision";
  return "";
}
// What a message calls an entry that may be broken.
export const entryName = (meta) => typeof meta?.name === "string" && meta.name ? `'${meta.name}'`
  : typeof meta?.id === "string" ? `the entry '${meta.id}'` : "an entry with no id";

// A name for a second entry of a program named `name`, none of `names`:
// "name (2)", "name (3)", ...; "" for a program with no name.
export function copyName(name, names) {
  if (!name) return "";
  const taken = new Set(names);
  let n = 2;
  while (taken.has(`${name} (${n})`)) n++;
  return `${name} (${n})`;
}

function putEntry(tx, meta, bytes) {
  tx.objectStore("programs").put(meta);
  tx.objectStore("bytes").put(bytes, meta.id);
}

class Store {
  // `open()` opens the database; `timers` has setTimeout and clearTimeout.
  constructor(open, timers) {
    this.open = open;
    this.timers = timers;
    this.db = null;        // the database while it is open
    this.opening = null;   // the promise of it
    this.skipped = new Map();  // id -> {meta, why}: entries left out
  }

  newId() { return newId(); }

  // The database, opened (again, where the browser closed it).
  connect() {
    if (!this.opening) {
      const opening = this.opening = this.bounded(new Promise((resolve) => resolve(this.open()))).then((db) => {
        db.onclose = () => this.closed(db);
        this.db = db;
        return db;
      });
      opening.catch(() => { if (this.opening === opening) this.opening = null; });
    }
    return this.opening;
  }

  closed(db) {
    if (this.db !== db) return;
    this.db = null;
    this.opening = null;
  }

  // `promise`, or a TimeoutError where it has not settled within the bound
  // for `size` bytes written (a database that never opened is opened anew
  // next time).
  bounded(promise, size = 0) {
    const ms = BOUND_MS + BOUND_MS_PER_MIB * size / 2 ** 20;
    let timer;
    const hung = new Promise((resolve, reject) => {
      timer = this.timers.setTimeout(() => {
        if (!this.db) this.opening = null;
        reject(new DOMException(`the browser's storage did not answer within ${Math.round(ms / 1000)} s`, "TimeoutError"));
      }, ms);
    });
    return Promise.race([promise, hung]).finally(() => this.timers.clearTimeout(timer));
  }

  // What `work(tx)` comes to, in a transaction of stores `names`, once it
  // is complete: its requests made at once where the database is open (so
  // that this works while the page is being left), else once it is open
  // again. `size` is the bytes written.
  transact(names, mode, work, size = 0) {
    const run = (db) => {
      const tx = db.transaction(names, mode), done = finished(tx);
      let result;
      try {
        result = work(tx);
      } catch (e) {
        done.catch(() => {});
        try { tx.abort(); } catch { /* finished already */ }
        throw e;
      }
      return Promise.all([result, done]).then(([value]) => value);
    };
    let now = null;
    if (this.db) {
      try {
        now = run(this.db);
      } catch (e) {
        if (e?.name === "InvalidStateError") this.closed(this.db);  // closed under the page: opened again
        else now = Promise.reject(e);
      }
    }
    return this.bounded(now || this.connect().then(run), size);
  }

  // Entry `meta` as read, or null where it is not one of this page's (and
  // it is skipped).
  checked(meta) {
    const why = faultOf(meta);
    if (!why) return meta;
    this.skipped.set(typeof meta?.id === "string" ? meta.id : String(meta?.id), {meta, why});
    return null;
  }

  // Every program's entry, the last changed first.
  async list() {
    const all = await this.transact("programs", "readonly", (tx) => request(tx.objectStore("programs").getAll()));
    return all.filter((meta) => this.checked(meta) && !this.skipped.has(meta.id)).sort((a, b) => b.changed - a.changed);
  }

  async entry(id) {
    const meta = await this.transact("programs", "readonly", (tx) => request(tx.objectStore("programs").get(id)));
    return (meta && this.checked(meta)) || null;
  }

  // {meta, bytes} of program `id`, or null.
  async read(id) {
    const [meta, bytes] = await this.transact(["programs", "bytes"], "readonly", (tx) =>
      Promise.all([request(tx.objectStore("programs").get(id)), request(tx.objectStore("bytes").get(id))]));
    if (!meta || !this.checked(meta)) return null;
    if (!(bytes instanceof Uint8Array)) {
      this.skipped.set(id, {meta, why: bytes === undefined ? "no bytes" : "bytes that are not a program's"});
      return null;
    }
    return {meta, bytes};
  }

  // Keeps `bytes` as a new program; its entry (which the promise also
  // holds at once, as `meta`), with any further fields of `about` (the
  // link or the example it came from). The requests are all made at once,
  // so that this also works while the page is being left.
  add(bytes, {name = "", source = "typed", id = newId(), ...about} = {}) {
    const meta = describe({...about, id, name, source, revision: 1}, bytes);
    this.skipped.delete(id);
    const adding = this.transact(["programs", "bytes"], "readwrite", (tx) => {
      putEntry(tx, meta, bytes);
      commit(tx);
      return meta;
    }, bytes.length);
    return Object.assign(adding, {meta});
  }

  // Keeps `bytes` as program `meta.id`, if it is still as `meta` found it
  // (no other tab has kept it since): its new entry; else null, and
  // nothing changes.
  update(meta, bytes) {
    return this.transact(["programs", "bytes"], "readwrite", async (tx) => {
      const stored = await request(tx.objectStore("programs").get(meta.id));
      if (!stored || stored.revision !== meta.revision) return null;
      const next = describe({...stored, revision: stored.revision + 1}, bytes);
      putEntry(tx, next, bytes);
      return next;
    }, bytes.length);
  }

  // While the page is being left, with its requests made at once (no
  // answer can be waited for then): keeps `record`, {id, mine, copy, name,
  // source, bytes}, a change of entry `id` (or of a new one) that
  // settleLeft() keeps, under a key of its own, `copy`. It never changes
  // an entry: another tab may have kept a newer revision of it.
  leaveBehind(record) {
    return this.transact("state", "readwrite", (tx) => {
      tx.objectStore("state").put({...record, changed: Date.now()}, LEFT_KEY + record.copy);
      commit(tx);
    }, record.bytes.length);
  }

  // Drops what leaveBehind() kept under `copy` (the page came back alive).
  forgetLeft(copy) {
    return this.transact("state", "readwrite", (tx) => { tx.objectStore("state").delete(LEFT_KEY + copy); });
  }

  // The changes that pages left behind as they were left, kept, the oldest
  // first: each in its entry where that is gone or its revision is one
  // that the page kept (`mine`), dropped where the entry holds the same
  // bytes, else (another tab kept it since) as a new entry `copy`, named as
  // a second one of it.
  settleLeft() {
    return this.transact(["programs", "bytes", "state"], "readwrite", async (tx) => {
      const programs = tx.objectStore("programs"), state = tx.objectStore("state");
      const [keys, values] = await Promise.all([request(state.getAllKeys()), request(state.getAll())]);
      const left = keys.map((key, i) => [key, values[i]]).filter(([key]) => String(key).startsWith(LEFT_KEY))
        .sort((a, b) => (a[1]?.changed || 0) - (b[1]?.changed || 0));
      for (const [key, change] of left) {
        state.delete(key);
        if (!(change?.bytes instanceof Uint8Array) || typeof change.id !== "string" || !Array.isArray(change.mine)) continue;
        const {id, mine, copy, bytes} = change, name = String(change.name ?? ""), source = String(change.source || "typed");
        const stored = await request(programs.get(id));
        let kept;
        if (!stored) kept = describe({id, name, source, revision: 1}, bytes);
        else if (!faultOf(stored) && mine.includes(stored.revision)) kept = describe({...stored, revision: stored.revision + 1}, bytes);
        else if (!faultOf(stored) && sameBytes(await request(tx.objectStore("bytes").get(id)), bytes)) continue;
        else {
          const names = (await request(programs.getAll())).map((m) => m?.name);
          kept = describe({id: copy, name: copyName(name, names), source, revision: 1}, bytes);
        }
        putEntry(tx, kept, bytes);
      }
    });
  }

  // Renames program `id` (its content and time unchanged); its entry, or null.
  rename(id, name) {
    return this.transact("programs", "readwrite", async (tx) => {
      const programs = tx.objectStore("programs");
      const stored = await request(programs.get(id));
      if (!stored || faultOf(stored)) return null;
      programs.put({...stored, name});
      return {...stored, name};
    });
  }

  // Deletes program `id`; what it was ({meta, bytes}), for put(), or null.
  remove(id) {
    return this.transact(["programs", "bytes"], "readwrite", async (tx) => {
      const [meta, bytes] = await Promise.all([request(tx.objectStore("programs").get(id)),
                                               request(tx.objectStore("bytes").get(id))]);
      if (!meta || faultOf(meta)) return null;
      tx.objectStore("programs").delete(id);
      tx.objectStore("bytes").delete(id);
      return {meta, bytes};
    });
  }

  // Puts back a program that remove() gave.
  put({meta, bytes}) {
    return this.transact(["programs", "bytes"], "readwrite", (tx) => putEntry(tx, meta, bytes), bytes.length);
  }

  // Keeps programs ({meta, bytes} each, as they are) in one transaction:
  // all of them, or none.
  putAll(records) {
    const size = records.reduce((sum, {bytes}) => sum + bytes.length, 0);
    return this.transact(["programs", "bytes"], "readwrite", (tx) => {
      for (const {meta, bytes} of records) {
        this.skipped.delete(meta.id);
        putEntry(tx, meta, bytes);
      }
    }, size);
  }

  // The program that an older page kept in localStorage, moved into the
  // list once (two tabs starting at once move it once between them); its
  // entry, or null.
  async migrate() {
    let old = null;
    try { old = localStorage.getItem(OLD_KEY); } catch { return null; }
    if (old === null) return null;
    const sig = signature(old), bytes = bytesOfText(old);
    const meta = await this.transact(["programs", "bytes", "state"], "readwrite", async (tx) => {
      const state = tx.objectStore("state");
      if ((await request(state.get("migrated"))) === sig) return null;
      const moved = describe({id: newId(), name: "", source: "kept", revision: 1}, bytes);
      putEntry(tx, moved, bytes);
      state.put(sig, "migrated");
      return moved;
    }, bytes.length);
    try { localStorage.removeItem(OLD_KEY); } catch { /* kept in the list all the same */ }
    return meta;
  }
}

// The programs kept in this browser (`factory` its IndexedDB), once the
// database is open; rejects where it keeps none (no IndexedDB, storage
// refused, or no answer), saying why.
export async function openStore({factory = globalThis.indexedDB, timers = globalThis} = {}) {
  if (!factory) throw new Error("this browser has no IndexedDB");
  const store = new Store(() => {
    const open = factory.open("lolex", 1);
    open.onupgradeneeded = () => {
      const db = open.result;
      db.createObjectStore("programs", {keyPath: "id"});
      db.createObjectStore("bytes");
      db.createObjectStore("state");
    };
    return request(open);
  }, timers);
  await store.connect();
  return store;
}
