// SPDX-License-Identifier: MIT
// Why a rule won: the explanation panel for one token.
//
// Interface (all that the rest of the page uses):
//   explainToken(panel, scan, index) -> Promise
//     Fills the element `panel` with what token `index` of `scan` is and why
//     its rule won over the others that match where it starts. `scan` is
//     {input, output, fields}: the program's bytes, their narration (both
//     Uint8Array) and the tokens as scanner.js's FIELDS int32 each (read
//     with tokenAt). A later call replaces an earlier one that has not
//     finished. Uses the scanner (scanner.js) for the rules that compete.
import {tokenAt, scan as scanBytes} from "./scanner.js";
import {isMarked, markOf} from "./bytes.js";

const ABOUT = {
  "dropped blank": "Spaces and tabs are dropped: the scanner prints nothing for them",
  "line comment": "A line comment is <code>BTW</code> up to its line feed, reported whole after <code>Single line comments </code>",
  "block comment": "A block comment is <code>OBTW</code> through the first <code>TLDR</code> that a line break follows, reported whole after <code>Multiple line comments </code>",
  "keyword phrase": "A keyword phrase is one of thirty fixed phrases: it prints its description, never itself",
  "exit": "The word <code>exit</code> ends the scan: nothing after it is read",
  "word": "A word is a run of ASCII letters, reported after <code>String Literals </code>",
  "number": "A number is a run of ASCII digits, reported after <code>Number Literals </code>",
  "copied byte": "A byte that no other rule starts with is copied as it is",
  "unknown": "The page cannot name what this action did",
};
// Rules whose match is a run of one class of bytes: a run cut short by the
// end of a shorter input is no match of the whole input.
const RUNS = {"word": /[A-Za-z]/, "number": /[0-9]/, "dropped blank": /[ \t]/};
const isLetters = (input, from, to) => to > from && [...input.subarray(from, to)].every((b) => RUNS.word.test(String.fromCharCode(b)));

function escapeHtml(s) { return s.replace(/[&<>"]/g, (c) => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"})[c]); }

// Bytes as text with the page's marks for the bytes without a letter.
function marked(bytes, from, to) {
  let html = "";
  for (let i = from; i < to; i++) {
    const b = bytes[i];
    if (!isMarked(b)) { html += escapeHtml(String.fromCharCode(b)); continue; }
    const mark = markOf(b);
    html += `<span class="byte${mark.symbol ? "" : " hex"}" title="${mark.name}">${mark.text}</span>`;
  }
  return html;
}

// A snippet of bytes for the panel; blanks at its edges show as ␣.
function shown(bytes, from, to, most = 40) {
  const cut = to - from > most;
  const html = marked(bytes, from, cut ? from + most : to)
    .replace(/^ +| +$/g, (blanks) => "␣".repeat(blanks.length))
    .replace(/\n/g, '<span class="byte" title="line feed">¶</span>');
  return `<code>${html}</code>${cut ? ` … (${to - from} bytes)` : ""}`;
}

// The rules that also match at a token's start, found by the scanner: the
// first token of each shorter prefix of the token, when the same rule
// matches that much of the whole input.
async function competitors(input, t) {
  const most = Math.min(t.length - 1, 64);
  const prefixes = [];
  for (let k = 1; k <= most; k++) prefixes.push(scanBytes(input.slice(t.start, t.start + k)));
  const found = [];
  (await Promise.all(prefixes)).forEach((r, index) => {
    const k = index + 1;
    const first = r.tokens[0];
    if (!first || first.length !== k) return;
    if (first.rule === t.rule && first.rule !== "keyword phrase") return;
    const run = RUNS[first.rule];
    if (run && t.start + k < input.length && run.test(String.fromCharCode(input[t.start + k]))) return;
    found.push({rule: first.rule, length: k, output: r.output, report: first.report});
  });
  return found.reverse();  // longest first
}

let explaining = 0;  // counts explanations begun; a later one replaces it

export async function explainToken(panel, scan, index) {
  const mine = ++explaining;
  const {input, output} = scan;
  const t = tokenAt(scan.fields, index);
  const end = t.rule === "exit" ? t.start + 4 : t.start + t.length;
  const length = end - t.start;
  const lines = [];
  const bytesAt = length === 1 ? `byte ${t.start}` : `bytes ${t.start} to ${end - 1}`;
  lines.push(`<span class="rule">${t.rule}</span>: ${shown(input, t.start, end)}, ${bytesAt}` +
    (t.report.length ? ` → ${shown(output, t.report.start, t.report.start + t.report.length)}` : ", prints nothing") + ".");
  lines.push(`${ABOUT[t.rule]}.`);
  panel.innerHTML = lines.map((l) => `<p>${l}</p>`).join("");

  const why = [];
  const others = await competitors(input, t.rule === "exit" ? {...t, length} : t);
  if (mine !== explaining) return;
  for (const c of others) {
    const said = c.report.length ? ` (${shown(c.output, c.report.start, c.report.start + c.report.length)})` : "";
    why.push(`It is longer than the ${c.rule} ${shown(input, t.start, t.start + c.length)}${said}, which matches ` +
      `${c.length} of its ${length} bytes: the longest match wins.`);
  }
  if ((t.rule === "keyword phrase" || t.rule === "exit") && isLetters(input, t.start, end))
    why.push(`The word rule matches the same ${length} letters; the ${t.rule === "exit" ? "exit rule" : "phrase"} ` +
      `is listed before the word rule, so it wins.`);
  const m = t.match;
  if (m.matched > m.length && t.start === m.start) {
    const opener = /^O?BTW$/.test(String.fromCharCode(...input.subarray(t.start, end)));
    why.push(`The scanner matched ${shown(input, m.start, m.start + m.matched)} here, the start of ` +
      `${opener ? "a comment that never closes" : "a phrase cut short"}: ` +
      `its rule reports the first word and scans the rest again.`);
  } else if (m.length > t.length && t.rule !== "exit") {
    why.push(`It was scanned in one match, ${shown(input, m.start, m.start + m.length)}: one row of the rule ` +
      `file takes a token and what follows it, and its action reports each part as its own rule would.`);
  }
  if (!others.length && why.length === 0 && t.rule !== "exit") why.push("No other rule matches here.");
  if (t.rule === "exit" && t.length > 4) why.push(`The ${t.length - 4} bytes after it are never read.`);
  panel.innerHTML += why.map((l) => `<p>${l}</p>`).join("");
}
