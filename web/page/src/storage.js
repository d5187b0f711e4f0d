// SPDX-License-Identifier: MIT
// Where programs are kept: the user's programs in this browser's IndexedDB
// (any size the browser can hold, each program an entry of its own), and a
// program in a link, the page's address with the program compressed
// (deflate) in its fragment, which the browser sends to no server.
import {bytesOfText, toBase64url, fromBase64url} from "./bytes.js";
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
// older page's localStorage.

const OLD_KEY = "lolex.program";
const request = (r) => new Promise((resolve, reject) => {
  r.onsuccess = () => resolve(r.result);
  r.onerror = () => reject(r.error);
});
const finished = (tx) => new Promise((resolve, reject) => {
  tx.oncomplete = () => resolve();
  tx.onerror = tx.onabort = () => reject(tx.error || new DOMException("The transaction was aborted", "AbortError"));
});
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

class Store {
  constructor(db) { this.db = db; }

  // Every program's entry, the last changed first.
  async list() {
    const all = await request(this.db.transaction("programs").objectStore("programs").getAll());
    return all.sort((a, b) => b.changed - a.changed);
  }

  async entry(id) {
    return (await request(this.db.transaction("programs").objectStore("programs").get(id))) || null;
  }

  // {meta, bytes} of program `id`, or null.
  async read(id) {
    const tx = this.db.transaction(["programs", "bytes"]);
    const [meta, bytes] = await Promise.all([request(tx.objectStore("programs").get(id)),
                                             request(tx.objectStore("bytes").get(id))]);
    return meta && bytes ? {meta, bytes} : null;
  }

  // Keeps `bytes` as a new program; its entry (which the promise also
  // holds at once, as `meta`), with any further fields of `about` (the
  // link or the example it came from). The requests are all made at once,
  // so that this also works while the page is being left.
  add(bytes, {name = "", source = "typed", id = newId(), ...about} = {}) {
    const meta = describe({...about, id, name, source, revision: 1}, bytes);
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    tx.objectStore("programs").put(meta);
    tx.objectStore("bytes").put(bytes, meta.id);
    try { tx.commit?.(); } catch { /* finished already: finished(tx) says how */ }
    return Object.assign(finished(tx).then(() => meta), {meta});
  }

  // Keeps `bytes` as program `meta.id`, if it is still as `meta` found it
  // (no other tab has kept it since): its new entry; else null, and
  // nothing changes.
  async update(meta, bytes) {
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    const programs = tx.objectStore("programs");
    const stored = await request(programs.get(meta.id));
    if (!stored || stored.revision !== meta.revision) {
      await finished(tx);
      return null;
    }
    const next = describe({...stored, revision: stored.revision + 1}, bytes);
    programs.put(next);
    tx.objectStore("bytes").put(bytes, meta.id);
    await finished(tx);
    return next;
  }

  // The same without looking first, while the page is being left.
  overwrite(meta, bytes) {
    const next = describe({...meta, revision: meta.revision + 1}, bytes);
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    tx.objectStore("programs").put(next);
    tx.objectStore("bytes").put(bytes, meta.id);
    try { tx.commit?.(); } catch { /* finished already: finished(tx) says how */ }
    return finished(tx).then(() => next);
  }

  // Renames program `id` (its content and time unchanged); its entry, or null.
  async rename(id, name) {
    const tx = this.db.transaction("programs", "readwrite");
    const programs = tx.objectStore("programs");
    const stored = await request(programs.get(id));
    if (stored) programs.put({...stored, name});
    await finished(tx);
    return stored ? {...stored, name} : null;
  }

  // Deletes program `id`; what it was ({meta, bytes}), for put(), or null.
  async remove(id) {
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    const [meta, bytes] = await Promise.all([request(tx.objectStore("programs").get(id)),
                                             request(tx.objectStore("bytes").get(id))]);
    tx.objectStore("programs").delete(id);
    tx.objectStore("bytes").delete(id);
    await finished(tx);
    return meta ? {meta, bytes} : null;
  }

  // Puts back a program that remove() gave.
  put({meta, bytes}) {
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    tx.objectStore("programs").put(meta);
    tx.objectStore("bytes").put(bytes, meta.id);
    return finished(tx);
  }

  // Keeps programs ({meta, bytes} each, as they are) in one transaction:
  // all of them, or none.
  putAll(records) {
    const tx = this.db.transaction(["programs", "bytes"], "readwrite");
    for (const {meta, bytes} of records) {
      tx.objectStore("programs").put(meta);
      tx.objectStore("bytes").put(bytes, meta.id);
    }
    return finished(tx);
  }

  // The program that an older page kept in localStorage, moved into the
  // list once (two tabs starting at once move it once between them); its
  // entry, or null.
  async migrate() {
    let old = null;
    try { old = localStorage.getItem(OLD_KEY); } catch { return null; }
    if (old === null) return null;
    const sig = signature(old), bytes = bytesOfText(old);
    const tx = this.db.transaction(["programs", "bytes", "state"], "readwrite");
    const state = tx.objectStore("state");
    let meta = null;
    if ((await request(state.get("migrated"))) !== sig) {
      meta = describe({id: newId(), name: "", source: "kept", revision: 1}, bytes);
      tx.objectStore("programs").put(meta);
      tx.objectStore("bytes").put(bytes, meta.id);
      state.put(sig, "migrated");
    }
    await finished(tx);
    try { localStorage.removeItem(OLD_KEY); } catch { /* kept in the list all the same */ }
    return meta;
  }
}

// The programs kept in this browser, or null where it keeps none (no
// IndexedDB, or storage refused).
export async function openStore() {
  try {
    const open = indexedDB.open("lolex", 1);
    open.onupgradeneeded = () => {
      const db = open.result;
      db.createObjectStore("programs", {keyPath: "id"});
      db.createObjectStore("bytes");
      db.createObjectStore("state");
    };
    return new Store(await request(open));
  } catch {
    return null;
  }
}
