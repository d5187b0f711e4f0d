// SPDX-License-Identifier: MIT
// The rule table beside the program: the 37 rules of the rule table in rank order,
// with their flex patterns as the teaching table writes them (a pattern
// built of definitions shows them on demand); the rule that won at the match shown is highlighted,
// the other rules that matched there are marked with their lengths, and
// rules that tried and failed with how far they got; each rule shows how
// many tokens of the program it made. Choosing a rule asks for its next
// token after the editor's cursor.
//
// Interface:
//   createRulesPane(parent, {onChoose(rank)}) -> {count(scan), show(answer, input)}
//     count(scan) counts the tokens of scan {input, fields} by rule;
//     show(answer, input) marks lolex.explain's answer at `input` (or
//     clears, for null): a
//     rule that matched shows its length, one that tried and failed (as the
//     explanation tells) the number of bytes it matched before it failed.
//   nextToken(scan, rank, after) -> the first match of rule
//     `rank` that starts after byte `after` (from the start again when there
//     is none), or null.
import {FIELDS, KINDS, tokenCount} from "./scanner.js";
import {TABLE, phraseRankAt, BLANK, LINE_COMMENT, BLOCK_COMMENT, EXIT, WORD, NUMBER, LAST} from "./table.js";
import {bytes, failed} from "./explain.js";

// The rank of the ranked rule of each kind (scanner.js's KINDS, by number)
// but the phrases' (0).
const RANK_OF_KIND = [BLANK, LINE_COMMENT, BLOCK_COMMENT, 0, EXIT, WORD, NUMBER, LAST];
const BLANKS = KINDS.indexOf("dropped blank"), PHRASE = KINDS.indexOf("keyword phrase"), EXITS = KINDS.indexOf("exit");

// The matches of the table in page token i of `scan`: a run of blanks is a
// match for each blank; a phrase is the one whose text it is; `exit` is its
// four letters. Calls on(start, length, rank) for each.
function matchesOf(scan, i, on) {
  const f = i * FIELDS, start = scan.fields[f], length = scan.fields[f + 1], kind = scan.fields[f + 2];
  if (kind === BLANKS) {
    for (let k = 0; k < length; k++) on(start + k, 1, 1);
  } else if (kind === PHRASE) {
    on(start, length, phraseRankAt(scan.input, start, length));
  } else if (kind === EXITS) {
    on(start, 4, EXIT);
  } else if (RANK_OF_KIND[kind]) {
    on(start, length, RANK_OF_KIND[kind]);
  }
}


export function nextToken(scan, rank, after) {
  let first = null, next = null;
  for (let i = 0; i < tokenCount(scan && scan.fields) && !next; i++) {
    matchesOf(scan, i, (start, length, r) => {
      if (r !== rank) return;
      if (!first) first = {start, length};
      if (!next && start > after) next = {start, length};
    });
  }
  return next || first;
}

export function createRulesPane(parent, {onChoose}) {
  const table = document.createElement("table");
  table.className = "rules";
  table.innerHTML = '<caption class="visually-hidden">The rules in rank order: longest match first, ' +
    "then the rule listed first</caption>" +
    '<thead><tr><th scope="col">#</th><th scope="col">Rule</th><th scope="col" title="What the rule matches at the match shown">Here</th>' +
    '<th scope="col" title="Tokens of the program that the rule made">Tokens</th></tr></thead>';
  const body = document.createElement("tbody");
  const rows = [];
  for (const rule of TABLE) {
    const row = document.createElement("tr");
    row.dataset.rank = String(rule.rank);
    row.innerHTML = `<td>${rule.rank}</td><td><button type="button" title="Prints ${rule.prints}. ` +
      `Choose it for its next token after the cursor."><code></code></button></td><td class="here"></td>` +
      '<td class="count">0</td>';
    row.querySelector("code").textContent = rule.pattern;
    if (rule.definitions.length) {
      const defined = document.createElement("details");
      defined.className = "definitions";
      defined.innerHTML = "<summary>its definitions</summary><pre></pre>";
      const width = Math.max(...rule.definitions.map(([name]) => name.length));
      defined.querySelector("pre").textContent = rule.definitions
        .map(([name, pattern]) => `${name.padEnd(width)}  ${pattern}`).join("\n");
      row.querySelector("button").after(defined);
    }
    row.querySelector("button").addEventListener("click", () => onChoose(rule.rank));
    body.append(row);
    rows.push(row);
  }
  table.append(body);
  parent.append(table);

  return {
    // One pass over the tokens' fields, with no call for each: a program of
    // a MiB has half a million tokens.
    count(scan) {
      const counts = new Array(TABLE.length + 1).fill(0);
      const fields = scan.fields;
      for (let f = 0; f < fields.length; f += FIELDS) {
        const kind = fields[f + 2];
        if (kind === BLANKS) counts[1] += fields[f + 1];
        else if (kind === PHRASE) counts[phraseRankAt(scan.input, fields[f], fields[f + 1])]++;
        else counts[RANK_OF_KIND[kind]]++;
      }
      rows.forEach((row, k) => { row.querySelector(".count").textContent = String(counts[k + 1]); });
    },
    show(answer, input) {
      for (const row of rows) { row.dataset.state = ""; row.querySelector(".here").textContent = ""; }
      if (!answer) return;
      for (const t of failed(answer, input)) {
        const row = rows[t.rank - 1];
        row.dataset.state = "tried";
        row.querySelector(".here").textContent = `fails at ${t.length}`;
      }
      for (const c of answer.candidates) {
        const row = rows[c.rank - 1];
        row.dataset.state = c.rank === answer.rank ? "won" : "matched";
        row.querySelector(".here").textContent = (c.rank === answer.rank ? "wins, " : "") + bytes(c.length);
      }
      // The winner in view inside the pane (under its heading row), never
      // by scrolling the page, where the panes stand one above the other.
      const box = parent.getBoundingClientRect(), row = rows[answer.rank - 1].getBoundingClientRect();
      const top = box.top + (parseFloat(getComputedStyle(parent).scrollPaddingTop) || 0);
      if (row.top < top) parent.scrollTop -= top - row.top;
      else if (row.bottom > box.top + parent.clientHeight) parent.scrollTop += row.bottom - box.top - parent.clientHeight;
    },
  };
}
