// SPDX-License-Identifier: MIT
// What the page says of a match agrees with itself and with the rule table:
// the bytes after `exit` are either looked at or never read, as the bytes
// read to decide say; a match complete at its last byte is decided
// without the byte after it, which flex reads anyway, and one whose state
// still has transitions waits for that byte; at the last byte of the input
// the page tells whether a rule could have gone on; a phrase cut short by a space, of one word or
// of several, is named; a block comment that never closes names the TLDR
// that lacks its line break. The Rules pane shows the teaching table's own
// patterns (web/engine/rules.l), as the explanations do.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

// What the panel says of a match that is complete at its last byte, and of
// one that is not.
const COMPLETE = "The match is complete at its last byte: the automaton's state there has no transition on any byte, " +
  "so no further byte is needed to decide it.";
const NARRATED = "lolex, on a pipe or a terminal, narrates the match as soon as its last byte has arrived.";
const WAITS = "After the match's last byte the automaton's state still has transitions, so a further byte decides it, " +
  "and lolex too waits for that byte.";

// [program, cursor, what the panel says, what it must not say, rule table rows], given
// the ranks of the rule table.
const saying = ({BLANK, LINE_COMMENT, BLOCK_COMMENT, EXIT, WORD, COPY, phraseRank}) => [
  ["x.exit more", 2,
   ["the 5 bytes after it get no token: the scanner looked at the first only to decide (a space) and never scans the other 4",
    "the scanner read 5 bytes from here, exit␣: at a space, byte 6, no rule could go on"],
   ["never read."], [`${EXIT} won wins, 4 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`]],
  ["x.exit", 2, ["it prints nothing: the scan ends here.", "read on to the end of the input (4 bytes from here)"],
   ["no token"], [`${EXIT} won wins, 4 bytes`, `${WORD} matched 4 bytes`, `${COPY} matched 1 byte`]],
  // A match complete at its last byte (its state has no transition on any
  // byte): decided without the next byte, which flex's loop reads anyway,
  // and narrated by lolex as soon as its last byte has arrived; at the end
  // of the input as in the middle.
  ...[["HAI\n", 3, [`${COPY} won wins, 1 byte`]],
      ["HAI\nBTW z\n", 4, [`${LINE_COMMENT} won wins, 6 bytes`, `${WORD} matched 3 bytes`, `${COPY} matched 1 byte`]]]
    .map(([text, at, rows]) => [text, at, [COMPLETE, "looks for the byte after it anyway, and finds the end of the input", NARRATED],
                                ["could still have gone on", "no rule could go on", WAITS], rows]),
  ...[["HAI\nx", 3, "x (byte 4)", [`${COPY} won wins, 1 byte`]],
      ["BTW a\nb", 0, "b (byte 6)", [`${LINE_COMMENT} won wins, 6 bytes`, `${WORD} matched 3 bytes`, `${COPY} matched 1 byte`]],
      ["I HAS A x", 0, "a space (byte 7)",
       [`${phraseRank("I HAS A")} won wins, 7 bytes`, `${WORD} matched 1 byte`, `${COPY} matched 1 byte`]],
      ["O RLY?x", 0, "x (byte 6)",
       [`${phraseRank("O RLY?")} won wins, 6 bytes`, `${WORD} matched 1 byte`, `${COPY} matched 1 byte`]]]
    .map(([text, at, next, rows]) => [text, at, [COMPLETE, `reads the byte after it anyway, ${next}, looking up its transition`, NARRATED],
                                      ["no rule could go on", "end of the input", WAITS], rows]),
  // A blank is complete at its byte too; when lolex narrates a match is
  // said of phrases and of matches that end a line only.
  ["a b", 1, [COMPLETE, "reads the byte after it anyway, b (byte 2), looking up its transition"], [NARRATED, WAITS],
   [`${BLANK} won wins, 1 byte`, `${COPY} matched 1 byte`]],
  // One whose state still has transitions: the next byte decides, and lolex waits for it.
  ["HAI x", 0, ["the scanner read 4 bytes from here, HAI␣: at a space, byte 3, no rule could go on", WAITS], [COMPLETE],
   [`${phraseRank("HAI")} won wins, 3 bytes`, `${WORD} matched 3 bytes`, `${COPY} matched 1 byte`]],
  ["abc1", 0, ["the scanner read 4 bytes from here, abc1: at 1, byte 3, no rule could go on", WAITS], [COMPLETE],
   [`${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`]],
  // ... and where one could have: a word, a comment with no line feed yet.
  ["HAI", 0, ["read on to the end of the input (3 bytes from here): until then a rule could still have gone on"], [],
   [`${phraseRank("HAI")} won wins, 3 bytes`, `${WORD} matched 3 bytes`, `${COPY} matched 1 byte`]],
  ["BTW z\r", 0, ["read on to the end of the input (6 bytes from here): until then a rule could still have gone on",
                  `Rule ${LINE_COMMENT}, the line comment rule, tried: it read BTW z↵ and then the input ends ` +
                  "before a line feed comes"], [],
   [`${LINE_COMMENT} tried fails at 6`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`]],
  // Phrases cut short by a space: of one word as of several.
  ["OMG WTF", 0, [`Rule ${phraseRank("OMGWTF")}, the phrase OMGWTF, was cut short: it read OMG, then found a space ` +
                  "where it needs W"], [],
   [`${phraseRank("OMG")} won wins, 3 bytes`, `${phraseRank("OMGWTF")} tried fails at 3`, `${WORD} matched 3 bytes`,
    `${COPY} matched 1 byte`]],
  ["KTHX BYE", 0, [`Rule ${phraseRank("KTHXBYE")}, the phrase KTHXBYE, was cut short: it read KTHX, then found a space ` +
                   "where it needs B"], [],
   [`${phraseRank("KTHXBYE")} tried fails at 4`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`]],
  ["SUM O", 0, [`Rule ${phraseRank("SUM OF")}, the phrase SUM OF, was cut short: it read SUM O, then found the end of ` +
                "the input where it needs F"],
   [], [`${phraseRank("SUM OF")} tried fails at 5`, `${WORD} won wins, 3 bytes`, `${COPY} matched 1 byte`]],
  ["IM IN Y", 0, [`Rule ${phraseRank("IM IN YR")}, the phrase IM IN YR, was cut short: it read IM IN Y, then found the ` +
                  "end of the input where it needs R"],
   [], [`${phraseRank("IM OUTTA YR")} tried fails at 3`, `${phraseRank("IM IN YR")} tried fails at 7`,
        `${WORD} won wins, 2 bytes`, `${COPY} matched 1 byte`]],
  // A word that only begins like a phrase of one word is no phrase cut short.
  ["IT\n", 0, [`Rule ${WORD}, the word rule`], ["cut short"], [`${WORD} won wins, 2 bytes`, `${COPY} matched 1 byte`]],
  // A block comment that never closes: the TLDR without its line break.
  ["OBTW x TLDR", 0, [`Rule ${BLOCK_COMMENT}, the block comment rule, tried: it read all 11 bytes to the end of ` +
                      "the input, and the one TLDR after this OBTW, at byte 7, has no line break after it (the input ends after it)"], [],
   [`${BLOCK_COMMENT} tried fails at 11`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`]],
  ["OBTW x TLDR y\nTLDR\r", 0, ["none of the 2 TLDRs after this OBTW has a line break after it (the last, at byte 14: " +
                               "a carriage return and then the end of the input)"], [],
   [`${BLOCK_COMMENT} tried fails at 19`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`]],
  ["OBTW x TLDR. y", 0, ["the one TLDR after this OBTW, at byte 7, has no line break after it (. follows it)"], [],
   [`${BLOCK_COMMENT} tried fails at 14`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`]],
  ["OBTW x", 0, ["it read all 6 bytes to the end of the input, and no TLDR follows this OBTW anywhere"], ["line break after"],
   [`${BLOCK_COMMENT} tried fails at 6`, `${WORD} won wins, 4 bytes`, `${COPY} matched 1 byte`]],
];

// The teaching table's patterns by rank, and its definitions, as rules.l
// writes them: the rules.l that the build wrote from its template, in the
// build's folder generated/, beside the page's folder.
function teachingTable(generated) {
  const text = fs.readFileSync(path.join(generated, "rules.l"), "latin1");
  const [head, rules] = text.split(/^%%$/m);
  const patterns = [];
  for (const m of rules.matchAll(/^(\S.*?)\s+(?:RANK|LAST)\((\d+)\);/gm)) patterns[Number(m[2]) - 1] = m[1];
  const definitions = new Map([...head.slice(head.lastIndexOf("%}")).matchAll(/^([a-z_]+)\s+(\S.*)$/gm)]
    .map((m) => [m[1], m[2].trim()]));
  return {patterns, definitions};
}

module.exports = async (t) => {
  const {page, load, panel, count, HANG, ranks} = t;
  for (const [text, offset, says, never, rows] of saying(ranks)) {
    const where = `${JSON.stringify(text)} at ${offset}`;
    await load(Buffer.from(text, "latin1"));
    await page.evaluate((o) => window.lolex.moveCaret(o), offset);
    // Until the panel explains this program (one before may stand at the same byte).
    await page.waitForFunction((says, rows) => {
      const info = document.getElementById("token");
      const marked = [...document.querySelectorAll("#rules tr[data-rank]")].filter((r) => r.dataset.state)
        .map((r) => `${r.dataset.rank} ${r.dataset.state} ${r.querySelector(".here").textContent}`);
      return says.every((s) => info.textContent.includes(s)) && JSON.stringify(marked) === JSON.stringify(rows);
    }, {timeout: HANG}, says, rows).catch(() => {});
    const got = await panel();
    for (const part of says) assert.ok(got.text.includes(part), `${where}: the panel says ${JSON.stringify(got.text)}, not ${part}`);
    for (const part of never) assert.ok(!got.text.includes(part), `${where}: the panel says ${JSON.stringify(part)}: ${got.text}`);
    assert.deepEqual(got.rows, rows, `${where}: the rule table's marks`);
    count("explanations that agree with themselves");
  }

  // The Rules pane: each rank's pattern as rules.l writes it, and the
  // definitions that a pattern uses, each as rules.l defines it, on demand.
  const table = teachingTable(t.generated);
  assert.equal(table.patterns.length, ranks.RANKS, "rules.l's ranks");
  const pane = await page.$$eval("#rules tr[data-rank]", (rows) => rows.map((row) => ({
    pattern: row.querySelector("button code").textContent,
    definitions: row.querySelector("details.definitions pre")?.textContent ?? null,
  })));
  assert.deepEqual(pane.map((r) => r.pattern), table.patterns, "the Rules pane's patterns are rules.l's");
  count("rule table checks");
  pane.forEach((row, i) => {
    const uses = (p) => [...p.replace(/"[^"]*"|\[[^\]]*\]/g, "").matchAll(/\{([a-z_]+)\}/g)].map((m) => m[1]);
    if (!uses(row.pattern).length) {
      assert.equal(row.definitions, null, `rule ${i + 1}: no definitions to show`);
      return;
    }
    const shown = new Map(row.definitions.split("\n").map((line) => /^(\S+)\s+(\S.*)$/.exec(line).slice(1)));
    for (const [name, pattern] of shown) assert.equal(pattern, table.definitions.get(name), `rule ${i + 1}: {${name}}`);
    // Every definition that the pattern uses, and those that they use, is shown.
    for (const p of [row.pattern, ...shown.values()])
      for (const name of uses(p)) assert.ok(shown.has(name), `rule ${i + 1}: {${name}} is shown`);
    count("rule table checks");
  });
  // Shown on demand: closed at first, open once its summary is clicked.
  const definitions = `#rules tr[data-rank="${ranks.BLOCK_COMMENT}"] details.definitions`;
  assert.equal(await page.$eval(`${definitions} pre`, (e) => e.checkVisibility()), false, "the definitions, at first");
  await page.click(`${definitions} summary`);
  assert.equal(await page.$eval(`${definitions} pre`, (e) => e.checkVisibility()), true, "the definitions, opened");
  await page.click(`${definitions} summary`);
  count("rule table checks");

  // The explanation names each rule by the same pattern as the pane.
  await load(Buffer.from("OBTW x\nTLDR\nBTW y\nHAI 12 exit", "latin1"));
  for (const offset of [0, 12, 18, 22, 25]) {
    await page.evaluate((o) => window.lolex.moveCaret(o), offset);
    await t.waitForPanel(offset);
    const listed = await page.$$eval("#token li[data-rank]", (items) => items.map((li) =>
      [Number(li.dataset.rank), li.querySelector("code").textContent]));
    assert.ok(listed.length > 1, `byte ${offset}: rules listed`);
    for (const [rank, pattern] of listed) assert.equal(pattern, table.patterns[rank - 1], `byte ${offset}: rule ${rank}`);
    count("explanations naming the rules' patterns");
  }
};
