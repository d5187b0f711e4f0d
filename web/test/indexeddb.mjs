// SPDX-License-Identifier: MIT
// An IndexedDB of the test's own, in memory, for the tests of the page's
// store (src/storage.js): object stores of keys and values, transactions
// whose requests answer in later turns and whose writes are made when they
// complete, and the ways a browser's fails: a quota (a write that puts
// more bytes than `quota` aborts with a QuotaExceededError), a database
// closed under the page (closeAll(): a close event, then InvalidStateError
// for every new transaction), transactions that throw (`throws`), and
// opening or requests that never answer (`hangOpen`, `hang`).
const later = (fn) => setImmediate(fn);
const sizeOf = (value) => (value instanceof Uint8Array ? value.length : 0);

export function fakeIndexedDB() {
  const data = new Map();  // store name -> Map(key -> value), once the database is made
  let made = false;
  const connections = [];
  const factory = {
    opened: 0, quota: Infinity, throws: null, hang: false, hangOpen: false, data,
    open() {
      factory.opened++;
      const open = {result: null, error: null};
      if (factory.hangOpen) return open;
      later(() => {
        const db = connection();
        open.result = db;
        if (!made) { made = true; open.onupgradeneeded?.(); }
        open.onsuccess?.();
      });
      return open;
    },
    // Every connection closed by the browser (storage cleared), its data gone.
    closeAll() {
      for (const name of data.keys()) data.set(name, new Map());
      for (const db of connections.splice(0)) { db.closed = true; db.onclose?.(); }
    },
    // Puts `value` under `key` of store `name`, as another page would.
    putRaw(name, key, value) { data.get(name).set(key, value); },
  };

  function connection() {
    const db = {
      closed: false, onclose: null,
      createObjectStore(name) { data.set(name, new Map()); },
      close() { db.closed = true; },
      transaction(names, mode = "readonly") {
        if (db.closed) throw new DOMException("The database connection is closing.", "InvalidStateError");
        if (factory.throws) throw factory.throws;
        return transaction([names].flat(), mode);
      },
    };
    connections.push(db);
    return db;
  }

  function transaction(names, mode) {
    let pending = 0, done = false;
    const writes = [];  // [store, key, value or undefined for a delete], made at the end
    const tx = {error: null, mode};
    const finish = (error) => {
      if (done) return;
      done = true;
      if (error) { tx.error = error; tx.onabort?.(); return; }
      for (const [store, key, value] of writes) {
        if (value === undefined) data.get(store).delete(key); else data.get(store).set(key, value);
      }
      tx.oncomplete?.();
    };
    const settleLater = () => later(() => { if (!pending) finish(null); });
    const ask = (answer) => {
      const r = {result: undefined, error: null};
      pending++;
      if (factory.hang) return r;
      later(() => {
        pending--;
        if (done) return;
        try { r.result = answer(); } catch (e) { r.error = e; r.onerror?.(); finish(e); return; }
        r.onsuccess?.();
        settleLater();
      });
      return r;
    };
    tx.objectStore = (name) => {
      if (!names.includes(name)) throw new DOMException(`${name} is not in this transaction`, "NotFoundError");
      const keyOf = (value, key) => key ?? value.id;
      const write = (value, key) => {
        if (mode !== "readwrite") throw new DOMException("read-only", "ReadOnlyError");
        const used = [...data.values()].flatMap((m) => [...m.values()]).reduce((n, v) => n + sizeOf(v), 0);
        const adding = sizeOf(value);
        return ask(() => {
          if (used + adding > factory.quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
          writes.push([name, keyOf(value, key), value]);
          return keyOf(value, key);
        });
      };
      return {
        get: (key) => ask(() => data.get(name).get(key)),
        getAll: () => ask(() => [...data.get(name).values()]),
        getAllKeys: () => ask(() => [...data.get(name).keys()]),
        put: write,
        delete: (key) => ask(() => { writes.push([name, key, undefined]); }),
      };
    };
    tx.commit = () => {};
    tx.abort = () => finish(new DOMException("The transaction was aborted", "AbortError"));
    later(settleLater);
    return tx;
  }
  return factory;
}
