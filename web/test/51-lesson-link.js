// SPDX-License-Identifier: MIT
// A lesson in one link, and programs that move: a link made with the view
// opens at its step, with the automaton at its byte and the comparison on;
// a link of the cursor alone puts the cursor there; a link of the program
// alone, or one whose view is damaged, opens as before, with no word; all
// the programs saved in one file and imported into a fresh browser, as
// they were, again without a second copy, and a broken file refused with
// nothing imported; a link whose program was kept and changed says so and
// offers the changed one, and an unchanged one opens its entry again; a
// program begun from an example and renamed says which example.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const {pathToFileURL} = require("node:url");

const base64url = (bytes) => bytes.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

module.exports = async (t) => {
  const {browser, args, native, count, keptPrograms, keptAs, sha, inputOf, examples, openPage, until, HANG} = t;
  const home = pathToFileURL(path.join(args.site, "index.html")).href;
  // A link as any page makes it: `fields` (the view's) before the program.
  const linkTo = (bytes, name, fields = "") => home + "#" + (name ? `name=${encodeURIComponent(name)}&` : "") +
    fields + "program=" + base64url(zlib.deflateRawSync(bytes));
  const open = (context, url = home) => openPage(url, context);
  const wait = (p, fn, ...more) => p.waitForFunction(fn, {timeout: HANG, polling: 50}, ...more);
  const waitForText = (p, selector, part) => wait(p, (selector, part) =>
    document.querySelector(selector)?.textContent.includes(part), selector, part)
    .catch(async () => assert.fail(`${selector} says ${JSON.stringify(await p.$eval(selector, (e) => e.textContent))}, ` +
                                   `not ${JSON.stringify(part)}`));
  // Presses the button of page p's messages that says `label`; false where there is none.
  const press = (p, label) => p.evaluate((label) => {
    const button = [...document.querySelectorAll("#messages button")].find((b) => b.textContent === label);
    button?.click();
    return Boolean(button);
  }, label);
  const messages = (p) => p.$eval("#messages", (e) => [...e.children].map((m) => m.firstChild.textContent));
  const caret = (p) => p.evaluate(() => window.lolex.caret());
  // What page p shows of the view.
  const viewOf = (p) => p.evaluate(() => ({
    automaton: !document.getElementById("automaton").hidden,
    whole: document.getElementById("whole").getAttribute("aria-pressed") === "true",
    textbook: document.getElementById("textbook").checked,
    stepping: document.getElementById("automaton").dataset.stepping === "true",
    sub: document.getElementById("automaton").dataset.sub || null,
  }));
  const loop = examples.find((e) => e.name === "loop.lol").input;

  // ---- A link with the view ----
  {
    const teacher = await open(await browser.createBrowserContext());
    await teacher.select("#example", "loop.lol");
    await wait(teacher, (n) => window.lolex.input().length === n, loop.length);
    await wait(teacher, (n) => window.lolex.narration().length === n, native(loop).output.length);
    await teacher.click('#stepper [data-step="start"]');
    await waitForText(teacher, "#token", "Match 1 of");
    for (let k = 2; k <= 5; k++) {
      await teacher.keyboard.press("F8");
      await waitForText(teacher, "#token", `Match ${k} of`);
    }
    const total = (await teacher.$eval("#token", (e) => e.textContent)).match(/Match 5 of (\d+)/)[1];
    await teacher.click("#show-automaton");
    for (let k = 1; k <= 3; k++) {
      await teacher.keyboard.press("F7");
      await wait(teacher, (k) => document.getElementById("automaton").dataset.sub === String(k), k);
    }
    await teacher.click("#textbook");
    const at = await caret(teacher);
    // The program alone first, then the view, from the message.
    await teacher.click("#link");
    await waitForText(teacher, "#messages [data-key=link]", "The link is");
    const alone = teacher.url();
    assert.match(alone, /#name=loop\.lol&program=/, "the program alone, as before");
    assert.ok(await press(teacher, "With the cursor and what is shown"), "the message offers the view");
    await waitForText(teacher, "#messages [data-key=link]",
                      "It opens at match 5 of the scan (step 3 of the automaton's walk), with the automaton and " +
                      "the comparison with the textbook build shown.");
    const lesson = teacher.url();
    assert.ok(lesson.includes(`#name=loop.lol&at=${at}&step=5&byte=3&view=automaton,textbook&program=`), lesson);
    assert.ok(await teacher.$$eval("#messages button", (b) => b.some((e) => e.textContent === "Link to the program alone")),
              "and then the program alone");
    // The student's browser, fresh: the lesson opens where the teacher was.
    const student = await open(await browser.createBrowserContext(), lesson);
    assert.ok((await inputOf(student)).equals(loop), "the link's program");
    await waitForText(student, "#token", `Match 5 of ${total}`);
    await wait(student, () => document.getElementById("automaton").dataset.sub === "3");
    assert.deepEqual(await viewOf(student), {automaton: true, whole: false, textbook: true, stepping: true, sub: "3"});
    assert.equal(await caret(student), at, "the cursor at the step's match");
    await wait(student, () => document.getElementById("textbook-pane").dataset.state === "done");
    assert.ok(!(await student.$eval("#textbook-pane", (e) => e.hidden)), "the comparison shown");
    // The cursor alone, and the whole automaton.
    const at7 = await open(await browser.createBrowserContext(), linkTo(loop, "loop.lol", "at=7&view=whole&"));
    await wait(at7, () => window.lolex.caret() === 7);
    await waitForText(at7, "#token", "Rule");
    assert.deepEqual(await viewOf(at7), {automaton: false, whole: true, textbook: false, stepping: false, sub: null});
    // The program alone, as before, and a view that cannot be read: the
    // program opens, at its start, with nothing shown and no word.
    for (const fields of ["", "at=zz&step=-3&byte=x&view=AUTOMATON,bogus&zoom=9&", `at=${loop.length + 1}&step=999&`]) {
      const s = await open(await browser.createBrowserContext(), linkTo(loop, "loop.lol", fields));
      assert.ok((await inputOf(s)).equals(loop), `${fields}: the program`);
      assert.equal(await caret(s), 0, `${fields}: the cursor at the start`);
      assert.deepEqual(await viewOf(s), {automaton: false, whole: false, textbook: false, stepping: false, sub: null},
                       `${fields}: nothing shown`);
      assert.ok(!(await s.$eval("#token", (e) => e.textContent)).includes("Match"), `${fields}: not stepping`);
      assert.deepEqual(await messages(s), [], `${fields}: no message`);
      await s.browserContext().close();
    }
    for (const p of [teacher, student, at7]) await p.browserContext().close();
    count("links with a view");
  }

  // ---- All the programs in one file, into a fresh browser ----
  {
    const context = await browser.createBrowserContext();
    const a = await open(context);
    // A program typed, a file opened, an example changed and renamed.
    await a.focus("#drop .cm-content");
    await a.keyboard.type("X");
    await keptAs(a, Buffer.concat([Buffer.from("X"), examples.find((e) => e.name === "hello.lol").input]));
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "lolex-programs-")), "every byte.lol");
    const every = Buffer.from(Array.from({length: 256}, (_, i) => i));
    fs.writeFileSync(file, every);
    await (await a.$("#open")).uploadFile(file);
    await keptAs(a, every);
    await a.select("#example", "loop.lol");
    await wait(a, (n) => window.lolex.input().length === n, loop.length);
    await a.focus("#drop .cm-content");
    await a.keyboard.type("Y");
    await keptAs(a, Buffer.concat([Buffer.from("Y"), loop]));
    await a.click("#open-programs");
    await a.waitForSelector("#programs[open] li");
    await a.click("#programs li:first-child .rename");
    await a.waitForSelector("#programs li:first-child input");
    await a.keyboard.type("my loop");
    await a.keyboard.press("Enter");
    await waitForText(a, "#programs li:first-child .open", "my loop");
    await waitForText(a, "#programs li:first-child .about", "begun from the example loop.lol");
    await waitForText(a, "#programs li:last-child .about", "begun from the example hello.lol");
    const before = await keptPrograms(a);
    assert.deepEqual(before.map((k) => k.name), ["my loop", "every byte.lol", "hello.lol"]);
    // Saved in one file.
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "lolex-saved-all-"));
    const cdp = await a.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads,
                                                   browserContextId: context.id});
    await a.click("#programs .save-all");
    await waitForText(a, "#programs .transfer-says", "Saved 3 programs in lolex-programs-");
    const name = (await a.$eval("#programs .transfer-says", (e) => e.textContent)).match(/in (\S+\.json)\./)[1];
    const saved = path.join(downloads, name);
    assert.ok(await until(() => fs.existsSync(saved) && fs.statSync(saved).size > 0 &&
                          /\]\}\n$/.test(fs.readFileSync(saved, "latin1"))), "the file saved");
    // Imported into a fresh browser: every program as it was.
    const b = await open(await browser.createBrowserContext());
    await b.click("#open-programs");
    await b.waitForSelector("#programs[open]");
    await (await b.$("#import-programs")).uploadFile(saved);
    await waitForText(b, "#programs .transfer-says", `Imported 3 programs of '${name}'.`);
    const fields = (kept) => kept.map((k) => [k.id, k.name, k.source, k.changed, k.size, k.hash, k.example ?? null]);
    assert.deepEqual(fields(await keptPrograms(b)), fields(before), "the programs, their names, times and bytes");
    assert.deepEqual(await b.$$eval("#programs li .open", (rows) => rows.map((r) => r.textContent)),
                     ["my loop", "every byte.lol", "hello.lol"], "the list, the last changed first");
    // Again: nothing added.
    await (await b.$("#import-programs")).uploadFile(saved);
    await waitForText(b, "#programs .transfer-says", `Imported 0 programs of '${name}'; 3 programs of it were in the list already.`);
    assert.equal((await keptPrograms(b)).length, 3, "no second copy");
    // A file cut short, and one of a later version: refused, nothing imported.
    const text = fs.readFileSync(saved, "latin1");
    const broken = [[text.slice(0, text.length - 40), "it is not JSON (it may have been cut short)"],
                    [text.replace('"version": 1', '"version": 2'),
                     "it was saved by a later version of this page (its version 2; this page reads version 1)"]];
    for (const [content, reason] of broken) {
      const where = path.join(downloads, "broken.json");
      fs.writeFileSync(where, content.replace(/"id": "[^"]*"/, '"id": "other"'), "latin1");
      await (await b.$("#import-programs")).uploadFile(where);
      await waitForText(b, "#programs .transfer-says", `'broken.json' cannot be imported: ${reason}. Nothing was imported.`);
      assert.equal((await keptPrograms(b)).length, 3, `${reason}: nothing imported`);
    }
    fs.rmSync(downloads, {recursive: true});
    fs.rmSync(path.dirname(file), {recursive: true});
    await b.browserContext().close();
    await context.close();
    count("programs saved in one file and imported");
  }

  // ---- A link kept and changed, and one kept unchanged ----
  {
    const context = await browser.createBrowserContext();
    const teacher = Buffer.from("HAI 1.2\nIM IN YR loop\nIM OUTTA YR loop\nKTHXBYE\n");
    const link = linkTo(teacher, "loop-demo.lol");
    const week1 = await open(context, link);
    await keptAs(week1, teacher);
    await week1.focus("#drop .cm-content");
    await week1.keyboard.type("Z");
    const changed = Buffer.concat([Buffer.from("Z"), teacher]);
    let kept = await keptAs(week1, changed);
    assert.equal(kept.length, 1);
    // A week later, the same link in a new tab: the link's program, and a
    // word of the changed one, with no second entry.
    for (const week2 of [await open(context, link), week1]) {
      if (week2 === week1) await week1.goto(link);
      await waitForText(week2, "#messages [data-key=link]",
                        "You kept this link's program before and changed it: your version is 'loop-demo.lol', changed ");
      await waitForText(week2, "#messages [data-key=link]",
                        "The editor shows the link's program as it was sent; it joins your programs when you change it.");
      assert.ok((await inputOf(week2)).equals(teacher), "the link's program, as it was sent");
      assert.deepEqual((await keptPrograms(week2)).map((k) => k.hash), [sha(changed)], "no second entry");
    }
    // Theirs, offered.
    const week2 = week1;
    assert.ok(await press(week2, "Open your version"));
    await wait(week2, (n) => window.lolex.input().length === n, changed.length);
    assert.ok((await inputOf(week2)).equals(changed), "the student's version");
    // The link's program changed again: a second entry, named apart.
    await week2.goto(link);
    await waitForText(week2, "#messages [data-key=link]", "You kept this link's program before");
    await wait(week2, (n) => window.lolex.input().length === n, teacher.length);
    await week2.focus("#drop .cm-content");
    await week2.keyboard.type("W");
    kept = await keptAs(week2, Buffer.concat([Buffer.from("W"), teacher]));
    assert.deepEqual(kept.map((k) => [k.name, k.source]), [["loop-demo.lol (2)", "link"], ["loop-demo.lol", "link"]]);
    // A link kept unchanged opens its entry again, in a new tab, with no word.
    const other = Buffer.from("HAI\nVISIBLE \"again\"\nKTHXBYE\n"), again = linkTo(other, "again.lol");
    const first = await open(context, again);
    kept = await keptAs(first, other);
    const second = await open(context, again);
    assert.ok((await inputOf(second)).equals(other));
    await wait(second, (id) => document.body.dataset.kept?.startsWith(id + " "), kept[0].id);
    assert.equal((await keptPrograms(second)).length, 3, "no second entry of a link unchanged");
    assert.deepEqual(await messages(second), [], "no word");
    await context.close();
    count("links kept and changed");
  }
};
