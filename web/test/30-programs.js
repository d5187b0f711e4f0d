// SPDX-License-Identifier: MIT
// The programs kept: each one an entry of its own, which opening a link, an
// example or a file never changes, after a reload and in two tabs; two tabs
// editing one entry keep both texts; the list's open, rename and delete
// (with its undo), from the keyboard, and its focus, a name being typed
// and a click kept as another tab's keep draws it again; an older page's
// program moved into the list once; a link that inflates past the cap
// refused with nothing kept changed; a damaged link's message staying; a
// long link's offer of a file.
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const zlib = require("node:zlib");
const {pathToFileURL} = require("node:url");

const base64url = (bytes) => bytes.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
const linkTo = (site, bytes, name) => pathToFileURL(path.join(site, "index.html")).href +
  "#" + (name ? `name=${encodeURIComponent(name)}&` : "") + "program=" + base64url(zlib.deflateRawSync(bytes));

module.exports = async (t) => {
  const {browser, args, native, count, keptPrograms, keptAs, sha, inputOf, examples, newPage, HANG} = t;
  const home = pathToFileURL(path.join(args.site, "index.html")).href;
  const fresh = async () => browser.createBrowserContext();
  const open = async (context, url = home) => {
    const p = await newPage(context);
    await p.setViewport({width: 1400, height: 980});
    await p.goto(url);
    await p.waitForSelector("body[data-scanned]");
    return p;
  };
  // (polling on a timer: a tab in the background draws no frames)
  const wait = (p, fn, ...more) => p.waitForFunction(fn, {timeout: HANG, polling: 50}, ...more);
  // Types `text` in place of page p's program.
  const retype = async (p, text) => {
    await p.focus("#drop .cm-content");
    await p.keyboard.down("Control"); await p.keyboard.press("a"); await p.keyboard.up("Control");
    await p.keyboard.press("Backspace");
    await p.keyboard.type(text);
    await wait(p, (n) => window.lolex.input().length === n, Buffer.byteLength(text));
  };
  const messages = (p) => p.$eval("#messages", (e) => [...e.children].map((m) => m.firstChild.textContent));
  const waitForMessage = (p, part) => wait(p, (part) =>
    document.getElementById("messages").textContent.includes(part), part)
    .catch(async () => assert.fail(`no message ${JSON.stringify(part)}: ${JSON.stringify(await messages(p))}`));
  // What a browser keeps, as [name, source, hash] of each program, the last changed first.
  const summary = async (p) => (await keptPrograms(p)).map((k) => [k.name, k.source, k.hash, k.revision]);
  const input = async (p) => (await inputOf(p)).toString("latin1");

  // ---- A program kept survives a link, an example and a reload, in two tabs ----
  {
    const context = await fresh();
    const a = await open(context);
    const mineA = "HAI 1.2\nBTW the student's work\nKTHXBYE\n";
    await retype(a, mineA);
    await keptAs(a, Buffer.from(mineA));
    // The teacher's link, in a second tab: a new entry, named as it was.
    const teacher = Buffer.from("HAI 1.2\nIM IN YR loop\nIM OUTTA YR loop\nKTHXBYE\n");
    const b = await open(context, linkTo(args.site, teacher, "loop-demo.lol"));
    assert.equal(await input(b), teacher.toString("latin1"), "the link's program");
    let kept = await keptAs(b, teacher);
    assert.deepEqual(kept.map((k) => [k.name, k.source]), [["loop-demo.lol", "link"], ["hello.lol", "example"]],
                     "an example changed is named by the example");
    assert.equal(kept[1].hash, sha(Buffer.from(mineA)), "the student's program, after the link");
    // An example in that tab, then a reload of both.
    await b.select("#example", "loop.lol");
    await wait(b, (n) => window.lolex.input().length === n, examples.find((e) => e.name === "loop.lol").input.length);
    const before = await summary(b);
    assert.equal(before.length, 2, "an example as it was put in is not kept");
    for (const p of [a, b]) { await p.bringToFront(); await p.reload(); await p.waitForSelector("body[data-scanned]"); }
    assert.equal(await input(a), mineA, "the student's tab, after a reload");
    assert.equal(await b.$eval("#example", (e) => e.value), "loop.lol", "the other tab, after a reload: its example");
    assert.deepEqual(await summary(a), before, "nothing kept changed");
    // The same link opened again in the first tab: the entry made of it,
    // which holds its program still, and no second one; the student's
    // program unchanged.
    await a.bringToFront();
    await a.goto(linkTo(args.site, teacher, "loop-demo.lol"));
    await wait(a, (n) => window.lolex.input().length === n, teacher.length);
    kept = await keptAs(a, teacher);
    assert.equal(kept.length, 2, "no second entry of the link");
    await wait(a, (id) => document.body.dataset.kept?.startsWith(id + " "), kept[0].id);
    assert.ok(kept.some((k) => k.hash === sha(Buffer.from(mineA)) && k.revision === 1), "the student's program, unchanged");
    count("programs kept through links, examples and reloads in two tabs");

    // ---- Two tabs editing one program keep both texts ----
    // The second tab opens the student's program from the list.
    await b.bringToFront();
    await b.click("#open-programs");
    await b.waitForSelector("#programs[open] li");
    const row = await b.$$eval("#programs li", (rows) => rows.map((r) => r.querySelector(".open").textContent));
    assert.deepEqual(row, ["loop-demo.lol", "hello.lol"], "the list, the last changed first");
    await b.click("#programs li:last-child .open");
    await wait(b, (n) => window.lolex.input().length === n, mineA.length);
    await a.bringToFront();
    await a.click("#open-programs");
    await a.waitForSelector("#programs[open] li:last-child");
    await a.click("#programs li:last-child .open");
    await wait(a, (n) => window.lolex.input().length === n, mineA.length);
    // Both type at the program's start: the first tab's change is kept in
    // the entry, the second tab's as a new one.
    await a.focus("#drop .cm-content");
    await a.keyboard.type("A");
    await keptAs(a, Buffer.from("A" + mineA));
    await b.bringToFront();
    await b.focus("#drop .cm-content");
    await b.keyboard.type("B");
    await waitForMessage(b, "Another tab changed 'hello.lol' too: this tab's version is kept as 'hello.lol (2)'");
    kept = await keptAs(b, Buffer.from("B" + mineA));
    assert.ok(kept.some((k) => k.hash === sha(Buffer.from("A" + mineA))), "the first tab's text, kept");
    assert.equal(kept.length, 3, "the second tab's text, a program of its own");
    // Each tab goes on with its own.
    await a.bringToFront();
    await a.keyboard.type("A");
    await keptAs(a, Buffer.from("AA" + mineA));
    assert.ok((await keptPrograms(a)).some((k) => k.hash === sha(Buffer.from("B" + mineA))), "the second tab's text, kept");
    count("two tabs editing one program");
    await context.close();
  }

  // ---- The list: open, rename, delete, from the keyboard ----
  {
    const context = await fresh();
    const p = await open(context);
    const names = ["first.lol", "second.lol", "third.lol"];
    const bytes = names.map((n) => Buffer.from(`HAI\nBTW ${n}\n`));
    for (let i = 0; i < names.length; i++) {
      await p.evaluate(() => document.getElementById("open").value = "");
      const file = path.join(require("node:os").tmpdir(), names[i]);
      require("node:fs").writeFileSync(file, bytes[i]);
      await (await p.$("#open")).uploadFile(file);
      await keptAs(p, bytes[i]);
    }
    const rows = () => p.$$eval("#programs li", (rows) => rows.map((r) =>
      [r.querySelector(".open, input").value || r.querySelector(".open").textContent, r.hasAttribute("aria-current")]));
    const focused = () => p.evaluate(() => document.activeElement.textContent || document.activeElement.value);
    await p.focus("#open-programs");
    await p.keyboard.press("Enter");
    await p.waitForSelector("#programs[open] li");
    assert.deepEqual(await rows(), [["third.lol", true], ["second.lol", false], ["first.lol", false]]);
    assert.equal(await focused(), "third.lol", "the focus on the first program");
    // Tab to second.lol's name, Enter: it opens, the dialog closes.
    for (const _ of [1, 2, 3]) await p.keyboard.press("Tab");  // Rename, Delete, then the next name
    assert.equal(await focused(), "second.lol");
    await p.keyboard.press("Enter");
    await wait(p, () => !document.getElementById("programs").open);
    await wait(p, (n) => window.lolex.input().length === n, bytes[1].length);
    assert.equal(await input(p), bytes[1].toString("latin1"), "an entry opened");
    // Rename first.lol: Enter on Rename, a name, Enter.
    await p.click("#open-programs");
    await p.waitForSelector("#programs[open] li");
    await p.focus('#programs li:last-child .rename');
    await p.keyboard.press("Enter");
    await p.waitForSelector("#programs li input");
    await p.keyboard.type("renamed");  // the old name is selected: replaced
    await p.keyboard.press("Enter");
    await wait(p, () => document.querySelector("#programs li:last-child .open")?.textContent === "renamed");
    assert.equal(await focused(), "Rename", "the focus back on the program's Rename");
    let kept = await keptPrograms(p);
    assert.deepEqual(kept.map((k) => [k.name, k.revision]), [["third.lol", 1], ["second.lol", 1], ["renamed", 1]],
                     "renamed, its program and time unchanged");
    // Rename again, and Escape: nothing renamed, the list still open.
    await p.keyboard.press("Enter");
    await p.waitForSelector("#programs li input");
    await p.keyboard.type("not this");
    await p.keyboard.press("Escape");
    await p.waitForSelector("#programs li:last-child .open");
    assert.equal(await p.$eval("#programs", (d) => d.open), true, "Escape while renaming keeps the list open");
    assert.equal((await keptPrograms(p))[2].name, "renamed");
    // Delete third.lol: gone from the list and the store, and back with Undo.
    await p.click("#programs li:first-child .delete");
    await wait(p, () => document.querySelectorAll("#programs li").length === 2);
    assert.deepEqual((await keptPrograms(p)).map((k) => k.name), ["second.lol", "renamed"], "deleted");
    await waitForMessage(p, "Deleted 'third.lol'.");
    await p.keyboard.press("Escape");
    await wait(p, () => !document.getElementById("programs").open);
    await p.click("#messages [data-key=deleted] .actions button");
    await wait(p, () => !document.querySelector("#messages [data-key=deleted]"));
    kept = await keptPrograms(p);
    assert.deepEqual(kept.map((k) => [k.name, k.hash]), [["third.lol", sha(bytes[2])], ["second.lol", sha(bytes[1])],
                                                          ["renamed", sha(bytes[0])]], "Undo brings it back whole");
    assert.equal(await p.evaluate(() => document.getElementById("messages").textContent.includes("Deleted")), false);
    // The program open here deleted, then Undo: this tab edits it again.
    await p.click("#open-programs");
    await p.waitForSelector("#programs[open] li[aria-current] .delete");
    await p.click("#programs li[aria-current] .delete");
    await wait(p, () => document.querySelectorAll("#programs li").length === 2);
    await p.keyboard.press("Escape");
    await wait(p, () => !document.getElementById("programs").open);
    await p.click("#messages [data-key=deleted] .actions button");
    await wait(p, () => !document.querySelector("#messages [data-key=deleted]"));
    await p.focus("#drop .cm-content");
    await p.keyboard.type("Z");
    kept = await keptAs(p, Buffer.concat([Buffer.from("Z"), bytes[1]]));
    assert.deepEqual(kept.map((k) => [k.name, k.revision]), [["second.lol", 2], ["third.lol", 1], ["renamed", 1]],
                     "the program open here, back, and kept as it is edited");
    count("list checks");
    // No accessibility violation with the list open, in either theme.
    await p.click("#open-programs");
    await p.waitForSelector("#programs[open] li");
    await p.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    for (const scheme of ["light", "dark"]) {
      await p.emulateMediaFeatures([{name: "prefers-color-scheme", value: scheme}]);
      const axe = await p.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
        .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
      assert.deepEqual(axe, [], `axe-core violations, the list open, ${scheme}`);
      count("axe-core runs without violations");
    }
    await context.close();
  }

  // ---- The list drawn again under the focus and the pointer ----
  // Another tab's keep draws this tab's list again: the control that has
  // the focus stays the same element, a name being typed stays as typed,
  // and a press that began before the list was drawn again ends as a click.
  {
    const context = await fresh();
    const p = await open(context);
    await retype(p, "HAI\nBTW this tab's\n");
    await keptAs(p, Buffer.from("HAI\nBTW this tab's\n"));
    const other = Buffer.from("HAI\nBTW the other tab's\n");
    const q = await open(context, linkTo(args.site, other, "other.lol"));
    await keptAs(q, other);
    // A byte typed at the end of page q's program (in the background, as
    // the browser's own command types it), kept, and page p's list showing
    // its new size in q's row, the first, whose place and height stay.
    let size = other.length;
    const otherKeeps = async () => {
      await q.evaluate(() => {
        const editor = document.querySelector("#drop .cm-content");
        editor.focus();
        getSelection().collapse(editor.lastChild, editor.lastChild.childNodes.length);
        document.execCommand("insertText", false, "X");
      });
      size++;
      await wait(p, (n) => document.querySelector("#programs li:first-child .about")?.textContent.endsWith(` ${n} bytes`),
                 size.toLocaleString("en"));
    };
    await p.bringToFront();
    await p.click("#open-programs");
    await p.waitForSelector("#programs[open] li[aria-current] .delete");
    const mine = "#programs li[aria-current]";
    const marked = () => p.evaluate(() => document.activeElement.dataset.pressed === "yes");
    await p.focus(`${mine} .delete`);
    await p.$eval(`${mine} .delete`, (b) => { b.dataset.pressed = "yes"; });
    await otherKeeps();
    assert.equal(await marked(), true, "the focus on the same Delete button, after the list was drawn again");
    // Renaming: Enter on Rename, a name half typed, the list drawn again.
    await p.focus(`${mine} .rename`);
    await p.keyboard.press("Enter");
    await p.waitForSelector(`${mine} input`);
    await p.keyboard.type("half");
    await p.$eval(`${mine} input`, (b) => { b.dataset.pressed = "yes"; });
    await otherKeeps();
    assert.equal(await marked(), true, "the focus on the same name being typed");
    assert.equal(await p.$eval(`${mine} input`, (i) => i.value), "half", "the name as typed");
    await p.keyboard.type(" typed");
    await p.keyboard.press("Enter");
    await wait(p, (m) => document.querySelector(`${m} .open`)?.textContent === "half typed", mine);
    // A press on Delete, the list drawn again, the release: it deletes.
    const box = await (await p.$(`${mine} .delete`)).boundingBox();
    await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await p.mouse.down();
    await otherKeeps();
    await p.mouse.up();
    await waitForMessage(p, "Deleted 'half typed'.");
    assert.deepEqual((await keptPrograms(p)).map((k) => [k.name, k.size]), [["other.lol", size]], "deleted by the click");
    count("list checks");
    await context.close();
  }

  // ---- A reload right after a change: the change is kept ----
  {
    const context = await fresh();
    const p = await open(context);  // hello.lol, not kept until it is changed
    // An example changed (a new entry), then that entry changed, each
    // reloaded at once, before the page would have kept it of itself.
    for (const key of ["Q", "R"]) {
      const length = (await inputOf(p)).length;
      await p.focus("#drop .cm-content");
      await p.keyboard.type(key);
      await wait(p, (n) => window.lolex.input().length === n, length + 1);
      const typed = await inputOf(p);
      await p.reload();
      await p.waitForSelector("body[data-scanned]");
      assert.ok((await inputOf(p)).equals(typed), `a reload right after ${key} was typed`);
    }
    count("changes kept as the page is left");
    await context.close();
  }

  // ---- An older page's program, moved into the list once ----
  {
    const context = await fresh();
    const old = "HAI\nBTW kept by the older page \xff\0\n";
    const p = await newPage(context);
    // As an older page left it, before every load of this one.
    await p.evaluateOnNewDocument((old) => localStorage.setItem("lolex.program", old), old);
    await p.goto(home);
    await p.waitForSelector("body[data-scanned]");
    assert.equal(await input(p), old, "the older page's program, opened");
    const kept = await keptPrograms(p);
    assert.deepEqual(kept.map((k) => [k.source, k.hash]), [["kept", sha(Buffer.from(old, "latin1"))]]);
    assert.equal(await p.evaluate(() => localStorage.getItem("lolex.program")), null, "moved, not copied");
    // Without a name of its own, the list names it by its first line.
    await p.click("#open-programs");
    await p.waitForSelector("#programs[open] li");
    assert.equal(await p.$eval("#programs li .open", (e) => e.textContent), "HAI");
    assert.match(await p.$eval("#programs li .about", (e) => e.textContent), /^open in this tab · kept by an older version of this page · changed .+ · 34 bytes$/);
    await p.reload();
    await p.waitForSelector("body[data-scanned]");
    assert.equal((await keptPrograms(p)).length, 1, "moved once, though the older page's program is there again");
    count("programs moved from an older page");
    await context.close();
  }

  // ---- Links that cannot harm, and messages that stay ----
  {
    const context = await fresh();
    const p = await open(context);
    const mine = "HAI\nBTW mine, before the bomb\n";
    await retype(p, mine);
    await keptAs(p, Buffer.from(mine));
    const before = await summary(p);
    // 300 MiB of one byte in a link of about 400 KB.
    const bomb = linkTo(args.site, Buffer.alloc(300 << 20, 0x61));
    const q = await open(context, bomb);
    await waitForMessage(q, "This link's program is larger than 64 MiB");
    assert.ok((await messages(q)).some((m) => m.includes("the editor shows your program 'hello.lol' instead")),
              JSON.stringify(await messages(q)));
    assert.equal(await input(q), mine, "the program last changed, in the editor");
    assert.deepEqual(await summary(q), before, "a bomb: nothing kept changed");
    // The tab answers: an edit reaches the narration.
    await q.focus("#drop .cm-content");
    await q.keyboard.type("exit ");
    await wait(q, (n) => window.lolex.narration().length === n, native(Buffer.from("exit " + mine)).output.length);
    await keptAs(q, Buffer.from("exit " + mine));
    count("link checks");

    // A link cut short: its message stays after the first keep after
    // loading, after an edit, and after the list is opened and closed.
    const good = linkTo(args.site, Buffer.from("HAI\nVISIBLE \"from a link\"\nKTHXBYE\n".repeat(20)), "cut.lol");
    const cut = await open(context, good.slice(0, good.length - 12));
    await waitForMessage(cut, "This link's program cannot be read");
    const said = (await messages(cut)).find((m) => m.includes("cannot be read"));
    assert.ok(said.endsWith("the editor shows your program 'hello.lol' instead."), said);
    const shown = await input(cut);
    await cut.focus("#drop .cm-content");
    await cut.keyboard.type("BTW an edit\n");
    await keptAs(cut, Buffer.from("BTW an edit\n" + shown, "latin1"));
    await cut.click("#open-programs");
    await cut.waitForSelector("#programs[open] li");
    await cut.keyboard.press("Escape");
    await wait(cut, () => !document.getElementById("programs").open);
    assert.ok((await messages(cut)).includes(said), `the message stays: ${JSON.stringify(await messages(cut))}`);
    // ... until it is dismissed.
    await cut.click("#messages [data-key=link] .dismiss");
    assert.deepEqual((await messages(cut)).filter((m) => m.includes("cannot be read")), []);
    count("messages that stay");

    // A link longer than mail and chat carry: said, with a file offered.
    const noise = Buffer.alloc(3000);
    for (let i = 0, x = 7; i < noise.length; i++) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
    await p.bringToFront();
    await p.evaluate((b) => window.lolex.load(Uint8Array.from(b)), [...noise]);
    await p.click("#link");
    await waitForMessage(p, "characters long, more than some mail and chat programs carry");
    // ... and, made on a page opened as a file, one that no one else can open.
    await waitForMessage(p, "and it is the address of a file on this computer, which no one else can open. To share " +
      "the program, put the page's folder on a web server and make the link there, or save the program as a file");
    assert.ok(await p.$("#messages [data-key=link] .actions button"), "a file offered");
    const linked = p.url();
    assert.ok(linked.length > 2000 && linked.length < 65536, `${linked.length} characters`);
    count("link checks");
    await context.close();
  }
};
