// SPDX-License-Identifier: MIT
// The user's programs: each one kept in this browser as it is edited, as an
// entry of its own, and the list of them, from which any opens again, is
// renamed or is deleted. Opening a file or a link adds an entry; opening an
// example adds one at its first edit; nothing that is opened changes another
// entry. Each tab edits the entry it opened. Two tabs may show the same
// entry: the first to change it goes on keeping it, and the other, at its
// next change, keeps its text as a new entry and says so; every tab's list
// follows what the others do (a BroadcastChannel). What is kept and when
// is keeping.js's, with no browser in it; this file opens programs (files,
// links, examples, entries) and draws the list.
import {openStore, programOfFragment, linkFragment, isLink, signature, cleanName, yieldToPage, newId, DamagedLink,
        LargeLink, LINK_CAP, entryName} from "./storage.js";
import {sameBytes} from "./bytes.js";
import {viewOfFields, viewNow, carriedNow, showView, viewInWords} from "./view-link.js";
import {programsFile, readProgramsFile, toImport, ProgramsFileError} from "./programs-file.js";
import {say, unsay} from "./messages.js";
import {savedNames} from "./file-names.js";
import {linkInWords} from "./link-words.js";
import {createKeeping, titleOf, quoted, TAB} from "./keeping.js";

const LINKED = "lolex.link"; // sessionStorage: {sig, id}, the link in the address and its entry
const MiB = 1 << 20;

const session = {
  get(key) { try { return JSON.parse(sessionStorage.getItem(key)); } catch { return null; } },
  set(key, value) {
    try { sessionStorage.setItem(key, JSON.stringify(value)); return true; } catch { return false; /* none, or full */ }
  },
  remove(key) { try { sessionStorage.removeItem(key); } catch { /* no session storage */ } },
};

const SOURCES = {file: "from a file", link: "from a link", typed: "typed here",
                 kept: "kept by an older version of this page"};
const when = new Intl.DateTimeFormat(undefined, {dateStyle: "medium", timeStyle: "short"});

// Where entry `meta` came from, as the list says it: an example by its
// name, which the entry keeps (or, kept by a page that did not, its own
// name while it is an example's).
function sourceOf(meta, examples) {
  if (meta.source !== "example") return SOURCES[meta.source] || "typed here";
  const example = meta.example || (examples.some((e) => e.name === meta.name) ? meta.name : "");
  return example ? `begun from the example ${example}` : "begun from an example";
}

// Resolves when `check()` holds, checked as the body's attributes change
// (the panes say there which version of the program they show).
function whenTrue(check) {
  if (check()) return Promise.resolve();
  return new Promise((resolve) => {
    const watch = new MutationObserver(() => { if (check()) { watch.disconnect(); resolve(); } });
    watch.observe(document.body, {attributes: true});
  });
}

// The programs of this tab: `put(bytes, example)` puts a program into the
// editor (a program of its own, with a history of its own; `example` the
// name of the example it is, or ""), `bytes()` gives the
// editor's bytes, `examples` the examples ({name, bytes()}); `dialog` is the
// list's dialog, `opener` the button that opens it, `save` saves the
// program as a file, `download(blob, name)` writes a file; `view` is the
// page's view for a link (view-link.js's `page`), with `scanned()`,
// whether both panes show the program's scan.
export function createPrograms({put, bytes, examples, dialog, opener, save, download, view}) {
  let fromLink = false; // the address's fragment holds the program, unchanged since
  const channel = "BroadcastChannel" in window ? new BroadcastChannel("lolex.programs") : null;
  const tabId = Math.random().toString(36).slice(2);
  const told = (what) => channel?.postMessage({...what, from: tabId});

  // ---- Keeping (keeping.js) ----

  const keeping = createKeeping({
    session, bytes, put, say, unsay, told, save, refresh: () => refresh(),
    // For tests: what was kept last.
    kept: (meta) => { document.body.dataset.kept = meta ? `${meta.id} ${meta.revision}` : ""; },
  });
  const {keep, show} = keeping;
  const current = keeping.current;
  let store = null;

  // The entries of the store that are not programs of this page's, named
  // once each time more are found.
  let leftOut = 0;
  function sayLeftOut() {
    const out = store ? [...store.skipped.values()] : [];
    if (out.length === leftOut) return;
    leftOut = out.length;
    say("skipped", `${out.length === 1 ? "An entry" : `${out.length} entries`} of this browser's storage for this ` +
      `page ${out.length === 1 ? "is not a program that it can open, and is" : "are not programs that it can open, and are"} ` +
      `left out of your programs: ${out.map(({meta, why}) => `${entryName(meta)} (${why})`).join(", ")}.`);
  }

  // After an edit: the program is kept soon, and a link's address is one no more.
  // The link is taken out of the address, and the tab forgets it: the
  // same link opened again is a link opened anew.
  function unlink() {
    fromLink = false;
    history.replaceState(null, "", location.pathname + location.search);
    session.remove(LINKED);
  }
  function edited(size) {
    keeping.edited(size);
    if (fromLink) unlink();
  }
  addEventListener("pagehide", keeping.leaving);
  addEventListener("pageshow", (event) => { if (event.persisted) keeping.back(); });

  // ---- Opening ----

  async function leave() {
    await keep();
    if (fromLink) unlink();
  }
  // What a store that failed says of it, as a message about the list.
  const failed = (what) => (e) => {
    say("list", `${what} (${e.message || e.name}).`);
    return null;
  };

  // A program brought in (a file, a link): a new entry, kept at once (in
  // a task of its own: a large program takes the editor a while). One
  // that the editor cannot hold changes nothing, and is said.
  async function openNew(program, later) {
    await leave();
    await yieldToPage();
    try {
      show(program, null, later);
    } catch (e) {
      if (!(e instanceof RangeError)) throw e;
      const {name = "", source} = later;
      say("file", `The ${source}${name ? ` '${name}'` : ""} (${program.length.toLocaleString("en")} bytes) is too large ` +
        `for this browser's editor (${e.message}): nothing has changed, the editor shows ${showing()}.`);
      return null;
    }
    unsay("file");
    keeping.mustKeep();
    await yieldToPage();
    await keep();
    return current();
  }

  async function openExample(name) {
    const example = examples.find((e) => e.name === name);
    if (!example) return;
    await leave();
    show(example.bytes(), null, {name, source: "example", example: name});
  }

  async function openEntry(id) {
    const found = store && (await store.read(id).catch(failed("This program cannot be opened now")));
    sayLeftOut();
    if (!found) return false;
    await leave();
    show(found.bytes, found.meta);
    view.useTable(found.meta.table ?? null);  // the edited table kept with the program, or the real one
    return true;
  }

  // What the editor shows, as a message says it.
  const showing = () => current() ? `your program ${quoted(current())}`
    : keeping.unkept().source === "example" ? `the example '${keeping.unkept().name}'` : "the program it had";

  // The view that a link carries, shown once both panes show its program.
  function showLinkView(linkView) {
    whenTrue(view.scanned).then(() => showView(linkView, view)).catch((e) => console.error(e));
  }

  // The entries made of a link whose program is `program` (of signature
  // `origin`), the last changed first: `same`, one that holds it still,
  // and `changed`, the last changed of those that do not.
  async function keptOfLink(origin, program) {
    const made = store ? (await store.list()).filter((m) => m.origin === origin) : [];
    let same = null, changed = null;
    for (const meta of made) {
      if (sameBytes((await store.read(meta.id))?.bytes, program)) same ??= meta;
      else changed ??= meta;
    }
    return {same, changed};
  }

  // The link in the address, opened: as a new entry, or as the entry made
  // of it before where that still holds the link's program (again the
  // entry this tab made of it, where the address is still the one it
  // opened). Where the program was kept from the link before and changed,
  // the link's program opens as it was sent (kept when it is changed), and
  // a message offers the changed one. False where the address holds no
  // link.
  async function openLink() {
    const hash = location.hash;
    if (!isLink(hash)) return false;
    fromLink = false;  // the address is this link's now, not the program's before
    const remembered = session.get(LINKED), sig = signature(hash);
    if (remembered?.sig === sig && remembered.id && (await openEntry(remembered.id))) {
      fromLink = true;
      showLinkView(viewOfFields(new URLSearchParams(hash.slice(1))));
      return true;
    }
    let link;
    try {
      link = await programOfFragment(hash);
    } catch (e) {
      if (!(e instanceof DamagedLink || e instanceof LargeLink)) throw e;
      return e;
    }
    const origin = signature(link.bytes);
    const {same, changed} = await keptOfLink(origin, link.bytes);
    let id = null;
    if (same && (await openEntry(same.id))) {
      id = same.id;
    } else if (changed) {
      await leave();
      show(link.bytes, null, {name: await keeping.copyName({name: link.name}), source: "link", origin});
    } else {
      id = (await openNew(link.bytes, {name: link.name, source: "link", origin,
                                        ...(link.view.table ? {table: link.view.table} : {})}))?.id;
    }
    session.set(LINKED, {sig, id});
    fromLink = true;
    if (changed) {
      say("link", `You kept this link's program before and changed it: your version is ${quoted(changed)}, changed ` +
        `${when.format(changed.changed)}. The editor shows the link's program as it was sent` +
        (same ? ", which is in your programs too." : "; it joins your programs when you change it."),
      [{label: "Open your version", act: () => openEntry(changed.id)}]);
    } else {
      unsay("link");
    }
    showLinkView(link.view);
    return true;
  }

  function refused(problem) {
    const what = problem instanceof LargeLink
      ? `This link's program is larger than ${LINK_CAP / MiB} MiB, more than the page opens from a link (save such a program as a file instead)`
      : "This link's program cannot be read: the address was cut short or changed";
    say("link", `${what}. Nothing kept has changed: the editor shows ${showing()} instead.`);
  }

  // The program that the page opens with: the link's, else the one this
  // tab had (a reload), else the last changed, else hello.lol.
  // A store that does not answer is asked nothing more here (it is by
  // the keeps, which it may answer later).
  async function start() {
    let problem = null;  // why the store keeps nothing now
    store = await openStore().catch((e) => { problem = e; return null; });
    if (store) {
      const moving = await store.migrate().then(() => null, (e) => e);
      if (moving?.name === "TimeoutError") problem = moving;
    }
    keeping.setStore(store);
    if (problem) {
      say("keep", `This browser keeps no programs for this page (${problem.message || problem.name}): ` +
        "save your program as a file so as not to lose it.");
    }
    if (await keeping.takeLeftBehind(problem)) return;
    const linked = await openLink();
    if (linked === true) return;
    const mine = session.get(TAB);
    const asked = store && !problem;
    let opened = asked && mine?.id && (await openEntry(mine.id));
    // Else the last changed that opens (one that cannot be read is left out).
    for (const meta of opened || !asked || mine?.example ? [] : await store.list().catch(() => [])) {
      if ((opened = await openEntry(meta.id))) break;
    }
    if (!opened) await openExample(mine?.example || "hello.lol");
    if (linked) refused(linked);
  }

  addEventListener("hashchange", async () => {
    const linked = await openLink();
    if (linked instanceof Error) refused(linked);
  });

  // ---- The link to this program ----

  // The link to the program, put in the address and copied; `withView`,
  // the link opens in the view shown now. The message offers the other.
  async function makeLink(withView = false) {
    await keep();
    const program = bytes();
    const shown = withView ? viewNow(view) : null;
    const fragment = await linkFragment(program, current()?.name || keeping.unkept().name, shown ?? carriedNow(view));
    history.replaceState(null, "", fragment);
    session.set(LINKED, {sig: signature(fragment), id: current()?.id});
    fromLink = true;  // an edit takes the link out of the address again
    let copied = false;
    try { await navigator.clipboard.writeText(location.href); copied = true; } catch { /* no clipboard here */ }
    const {text, offerFile} = linkInWords(location.href, copied);
    say("link", shown ? `${text} It opens ${viewInWords(shown)}.` : text, [
      ...(offerFile ? [{label: "Save the program as a file", act: save}] : []),
      shown ? {label: "Link to the program alone", act: () => makeLink(false)}
        : {label: "With the cursor and what is shown", act: () => makeLink(true)},
    ]);
  }

  // ---- All the programs in one file (programs-file.js) ----

  const transfer = dialog.querySelector(".transfer-says");
  const tell = (text) => { transfer.textContent = text; };
  const count = (n) => `${n.toLocaleString("en")} program${n === 1 ? "" : "s"}`;

  const none = "This browser keeps no programs for this page.";
  async function saveAll() {
    if (!store) return tell(none);
    await keep();
    const records = [];
    for (const meta of await store.list()) {
      const found = await store.read(meta.id);
      if (found) records.push(found);
    }
    const saved = new Date();
    const name = `lolex-programs-${saved.toISOString().slice(0, 10)}.json`;
    download(new Blob(programsFile(records, saved), {type: "application/json"}), name);
    tell(`Saved ${count(records.length)} in ${name}.`);
  }

  async function importFile(file) {
    if (!store) return tell(none);
    let incoming;
    try {
      incoming = readProgramsFile(await file.text());
    } catch (e) {
      if (!(e instanceof ProgramsFileError)) throw e;
      tell(`'${cleanName(file.name)}' cannot be imported: ${e.message}. Nothing was imported.`);
      return;
    }
    const existing = [];
    for (const meta of await store.list()) {
      const found = await store.read(meta.id);
      if (found) existing.push(found);
    }
    const {add, already} = toImport(existing, incoming, newId);
    try {
      if (add.length) await store.putAll(add);
    } catch (e) {
      tell(`This browser could not keep the programs of '${cleanName(file.name)}' (${e.message || e.name}). ` +
        "Nothing was imported.");
      return;
    }
    told({});
    await refresh();
    tell(`Imported ${count(add.length)} of '${cleanName(file.name)}'` +
      (already ? `; ${count(already)} of it ${already === 1 ? "was" : "were"} in the list already.` : "."));
  }

  // ---- The list ----

  const list = dialog.querySelector("ul");
  let renaming = null;  // the id being renamed
  // Each entry's row, made once and then brought up to date in place, so
  // that the control that has the focus or the pointer stays when the
  // list is drawn again (a rename being typed too): id -> {item, head,
  // about, meta, shown, editing}. Its controls act on the entry as the row
  // shows it now.
  const rows = new Map();

  // The controls of a row that is not being renamed: its name, which opens
  // it, Rename and Delete.
  function entryControls(row) {
    const open = document.createElement("button");
    open.type = "button";
    open.className = "open";
    open.addEventListener("click", async () => {
      dialog.close();
      if (current()?.id !== row.meta.id) await openEntry(row.meta.id);
    });
    const rename = document.createElement("button");
    rename.type = "button";
    rename.className = "rename";
    rename.textContent = "Rename";
    rename.addEventListener("click", () => { renaming = row.meta.id; refresh(row.meta.id, "input"); });
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "delete";
    remove.textContent = "Delete";
    remove.addEventListener("click", async () => {
      const meta = row.meta, gone = await store.remove(meta.id).catch(failed(`${quoted(meta)} cannot be deleted now`));
      if (!gone) return refresh();
      keeping.deleted(meta);
      told({changed: meta.id});
      refresh(null, ".open");
      say("deleted", `Deleted ${quoted(meta)}.`, [{label: "Undo", act: async () => {
        keeping.undone(gone.meta);
        await store.put(gone).catch(failed(`${quoted(gone.meta)} cannot be put back now`));
        told({changed: meta.id});
        refresh();
      }}]);
    });
    return [open, rename, remove];
  }

  // The form of a row being renamed: the name (Enter keeps it, Escape
  // leaves it as it was), Save the name, Cancel.
  function renameForm(row) {
    const form = document.createElement("form");
    const input = document.createElement("input");
    input.value = row.meta.name || row.meta.first;
    input.maxLength = 120;
    const ok = document.createElement("button");
    ok.className = "save-name";
    ok.textContent = "Save the name";
    const cancel = document.createElement("button");
    cancel.type = "button";
    cancel.className = "cancel";
    cancel.textContent = "Cancel";
    cancel.addEventListener("click", () => { renaming = null; refresh(row.meta.id, ".rename"); });
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
      const id = row.meta.id;
      renaming = null;
      const name = cleanName(input.value);
      const renamed = await store.rename(id, name).catch(failed("The program cannot be renamed now"));
      if (renamed) keeping.renamed(id, name);
      told({renamed: id});
      refresh(id, ".rename");
    });
    input.addEventListener("keydown", (event) => {
      if (event.key === "Escape") { event.preventDefault(); event.stopPropagation(); cancel.click(); }
    });
    form.append(input, ok, cancel);
    return form;
  }

  // Entry `meta`'s row, brought up to date: only what changed is touched.
  function drawRow(meta) {
    let row = rows.get(meta.id);
    if (!row) {
      const item = document.createElement("li");
      item.dataset.id = meta.id;
      const head = document.createElement("div");
      head.className = "entry";
      const about = document.createElement("p");
      about.className = "about";
      item.append(head, about);
      row = {item, head, about, meta, shown: null, editing: null};
      rows.set(meta.id, row);
    }
    row.meta = meta;
    const here = current()?.id === meta.id, editing = renaming === meta.id;
    const shown = JSON.stringify([meta.name, meta.first, meta.source, meta.changed, meta.size, here, editing]);
    if (shown === row.shown) return row.item;
    row.shown = shown;
    if (editing !== row.editing) {
      row.editing = editing;
      row.head.replaceChildren(...(editing ? [renameForm(row)] : entryControls(row)));
    }
    const title = titleOf(meta);
    if (here) row.item.setAttribute("aria-current", "true"); else row.item.removeAttribute("aria-current");
    const open = row.head.querySelector(".open");
    if (open) open.textContent = title;
    row.head.querySelector("input")?.setAttribute("aria-label", `New name of ${title}`);
    row.head.querySelector(".rename")?.setAttribute("aria-label", `Rename ${title}`);
    row.head.querySelector(".delete")?.setAttribute("aria-label", `Delete ${title}`);
    const time = document.createElement("time");
    time.dateTime = new Date(meta.changed).toISOString();
    time.textContent = when.format(meta.changed);
    row.about.replaceChildren(`${here ? "open in this tab · " : ""}${sourceOf(meta, examples)} · changed `,
                              time, ` · ${meta.size.toLocaleString("en")} bytes`);
    return row.item;
  }

  // The control `control` (a selector) of entry `id`'s row, or of the
  // first row for id null.
  const controlOf = (id, control) => id ? list.querySelector(`li[data-id="${CSS.escape(id)}"] ${control}`)
    : list.querySelector(control);
  // What a control of a row is called, to find it again.
  const nameOf = (element) => element.className ? `.${element.className.split(" ")[0]}` : element.localName;

  // Draws the list again if it is shown (or `anyway`): rows are brought up
  // to date in place, those of entries gone removed, those out of order
  // moved. Then the focus goes on `focus` in entry `id`'s row (or the first
  // row's, for id null); without `focus`, a control that had the focus and
  // was moved or made again gets it back.
  let drawing = Promise.resolve();
  function refresh(id, focus, anyway = false) {
    if (!(dialog.open || anyway) || !store) return drawing;
    drawing = drawing.then(async () => {
      const metas = await store.list();
      const active = document.activeElement;
      const had = list.contains(active) && active !== list
        ? {id: active.closest("li").dataset.id, control: nameOf(active)} : null;
      const ids = new Set(metas.map((m) => m.id));
      for (const [gone, row] of rows) if (!ids.has(gone)) { row.item.remove(); rows.delete(gone); }
      let at = list.firstElementChild;
      for (const item of metas.map(drawRow)) {
        if (item === at) at = at.nextElementSibling;
        else list.insertBefore(item, at);
      }
      dialog.querySelector(".none").hidden = metas.length > 0;
      sayLeftOut();
      let to = null;
      if (focus) to = controlOf(id, focus) || dialog.querySelector(".close");
      else if (had && document.activeElement !== active) to = controlOf(had.id, had.control) || controlOf(null, ".open");
      if (to && to !== document.activeElement) {
        to.focus();
        if (to.localName === "input") to.select();
      }
    }).catch((e) => say("list", `Your programs cannot be listed now (${e.message || e.name}).`));
    return drawing;
  }

  opener.addEventListener("click", async () => {
    renaming = null;
    tell("");
    await keep();
    // Drawn before it is shown, so that what is pressed first is not drawn again.
    await refresh(null, null, true);
    dialog.showModal();
    (controlOf(null, ".open") || dialog.querySelector(".close")).focus();
  });
  dialog.querySelector(".close").addEventListener("click", () => dialog.close());
  dialog.querySelector(".save-all").addEventListener("click", saveAll);
  const chooser = dialog.querySelector(".import");
  chooser.addEventListener("change", async () => {
    const file = chooser.files[0];
    chooser.value = "";
    if (file) await importFile(file);
  });
  dialog.addEventListener("cancel", (event) => {
    if (renaming) { event.preventDefault(); const id = renaming; renaming = null; refresh(id, ".rename"); }
  });

  if (channel) {
    channel.onmessage = ({data}) => {
      if (data.from === tabId) return;
      keeping.renamedElsewhere(data.renamed);
      refresh();
    };
  }

  return {
    start, keep, edited, makeLink: () => makeLink(false), openExample,
    openFile: (program, name) => openNew(program, {name: cleanName(name), source: "file"}),
    // The names to save the program and its narration as.
    savedNames: () => savedNames(current()?.name || keeping.unkept().name),
  };
}
