// SPDX-License-Identifier: MIT
// Why a rule won: the explanation of one match of the README's rule table.
//
// Interface (all that the rest of the page uses):
//   describe(answer, {input, output, report}) -> HTML
//     What the scanner did at one match: `answer` is lolex.explain's (the
//     teaching table's flex build, see worker.js), `report` the range of the
//     narration that the match printed, or null where it printed nothing.
//     It lists every rule that matches there with its length, names the
//     winner and why (the longest, and between equal lengths the rule listed
//     first), says where a rule tried and failed and where lolex differs
//     from a plain flex build on purpose, and which bytes were read.
//   shown(bytes, from, to) -> HTML: a snippet of bytes, with the page's marks.
//   bytes(n) -> "1 byte", "2 bytes".
//   failed(answer) -> the rules that tried and failed at the match, which
//     the explanation tells of: [{rank, length matched before failing}].
import {isMarked, markOf} from "./bytes.js";
import {ruleOf, EXIT, LAST, FIRST_PHRASE} from "./table.js";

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

export const bytes = (n) => `${n} byte${n === 1 ? "" : "s"}`;

// A snippet of bytes; blanks at its edges show as ␣, a line feed as ¶.
export function shown(input, from, to, most = 40) {
  const cut = to - from > most;
  const html = marked(input, from, cut ? from + most : to)
    .replace(/^ +| +$/g, (blanks) => "␣".repeat(blanks.length))
    .replace(/\n/g, '<span class="byte" title="line feed">¶</span>');
  return `<code>${html}</code>${cut ? ` … (${bytes(to - from)})` : ""}`;
}

const at = (from, length) => length === 1 ? `byte ${from}` : `bytes ${from} to ${from + length - 1}`;
const pattern = (rank) => `<code>${escapeHtml(ruleOf(rank).pattern)}</code>`;
// "rule 35, the word rule", and in a list "rule 35 (the word rule)".
const label = (rank) => `rule ${rank}, ${ruleOf(rank).name}`;
const named = (rank) => `rule ${rank} (${ruleOf(rank).name})`;

// A list in English: "a", "a and b", "a, b and c".
function andList(items) {
  return items.length < 2 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

// What the byte at `i` is, in words, for "it found …".
function found(input, i) {
  if (i >= input.length) return "the end of the input";
  const b = input[i];
  if (b === 0x0a) return "a line feed";
  if (b === 0x0d) return "a carriage return";
  if (b === 0x20) return "a space";
  return shown(input, i, i + 1);
}

// The rules that match nothing here and tried: a comment always, a phrase
// where it got as far as the winner (a phrase whose first letter alone
// matched is no lesson).
export function failed(answer) {
  const matched = new Set(answer.candidates.map((c) => c.rank));
  return answer.tried.filter((t) => !matched.has(t.rank) && (t.rank <= 3 || t.length >= answer.length));
}

// Where a rule tried and failed.
function failures(answer, input) {
  const {start} = answer;
  const lines = [];
  for (const t of failed(answer)) {
    const end = start + t.length;
    if (t.rank === 2) {
      const cause = end >= input.length
        ? `the input ends before a line feed comes`
        : `a carriage return at byte ${end - 1} has no line feed after it`;
      lines.push(`${label(2)}, tried: it read ${shown(input, start, end)} and then ${cause}, so it matches nothing here.`);
    } else if (t.rank === 3) {
      lines.push(`${label(3)}, tried: no <code>TLDR</code> and line break follows this <code>OBTW</code> anywhere, ` +
        `which it knew only after reading all ${bytes(input.length - start)} to the end of the input; it matches nothing here.`);
    } else if (t.rank >= FIRST_PHRASE) {
      const phrase = ruleOf(t.rank).phrase;
      const wanted = phrase[t.length] === " " ? "a space" : `<code>${escapeHtml(phrase[t.length])}</code>`;
      lines.push(`${label(t.rank)}, was cut short: it read ${shown(input, start, end)}, then found ` +
        `${found(input, end)} where it needs ${wanted}, so it matches nothing here.`);
    }
  }
  return lines;
}

// Why the winner won, from every rule that matches.
function verdict(answer) {
  const {rank, length, candidates} = answer;
  if (candidates.length === 1)
    return `Only ${label(LAST)}, matches here: no other rule can start with this byte.`;
  const longest = candidates.filter((c) => c.length === length);
  const shorter = candidates.filter((c) => c.length < length);
  if (longest.length === 1) {
    const next = Math.max(...shorter.map((c) => c.length));
    return `${label(rank)}, wins by length: its ${bytes(length)} are the longest match here ` +
      `(the next longest is ${bytes(next)}), and the longest match wins.`;
  }
  const others = longest.filter((c) => c.rank !== rank);
  return `${andList([rank, ...others.map((c) => c.rank)].map(named))} ${others.length > 1 ? "all" : "both"} match ` +
    `${bytes(length)}, the longest here. Between equal lengths the rule listed first wins: rule ${rank} stands ` +
    `before ${andList(others.map((c) => `rule ${c.rank}`))} in the table.`;
}

// The program's deliberate differences from a plain flex build, where they
// decide.
function differences(answer, input) {
  const {start, length, rank, plain} = answer;
  const lines = [];
  if (rank === 3 && plain >= 0)
    lines.push(`Here lolex differs from a plain flex build on purpose: it ends a block comment at its first ` +
      `terminator, where a plain flex build of ` +
      `<code>"OBTW"(.|\\n)*"TLDR"\\r?\\n</code> would take the longest match, ${bytes(plain)}, ` +
      `to the last terminator of the input, with all the code in between as comment text.`);
  if ((rank === 2 || rank === 3) && input.subarray(start, start + length).includes(0))
    lines.push(`The comment holds NUL bytes, and lolex prints it whole on purpose: a plain flex build, printing ` +
      `<code>yytext</code> with <code>printf</code>, would stop at the first NUL.`);
  return lines;
}

// The bytes that the scanner read to decide.
function reading(answer, input) {
  const {start, length, read} = answer;
  const rest = input.length - start;
  if (read > rest)
    return `To decide, the scanner read on to the end of the input (${bytes(rest)} from here): ` +
      `until then a rule could still have gone on.`;
  const last = start + read - 1;
  return `To decide, the scanner read ${bytes(read)} from here, ${shown(input, start, start + read)}` +
    (read > length ? `: at ${found(input, last)}, byte ${last}, no rule could go on.` : ".");
}

export function describe(answer, {input, output, report}) {
  const {start, length, rank, candidates} = answer;
  const rule = ruleOf(rank);
  const unread = input.length - start - 4;
  const what = rank === EXIT
    ? `prints nothing: the scan ends here` +
      (unread > 0 ? `, and the ${bytes(unread)} after it ${unread === 1 ? "is" : "are"} never read` : "")
    : report && report.length ? `prints ${shown(output, report.start, report.start + report.length)}` : "prints nothing";
  const html = [];
  // The rule's name, its pattern where the name does not already say it (a
  // phrase's name is its text, as is exit's), and the kind of token that it
  // makes (the legend's name for the token's colour).
  const own = rule.name.includes(rule.pattern) ? "" : ` ${pattern(rank)}`;
  html.push(`<p><span class="rule">Rule ${rank}, ${escapeHtml(rule.name)}</span>${own} (${rule.kind}): ` +
    `${shown(input, start, start + length)}, ${at(start, length)}; it ${what}.</p>`);
  html.push(`<p>Every rule that matches at byte ${start}:</p><ul class="candidates">` +
    candidates.map((c) => `<li${c.rank === rank ? ' class="won"' : ""} data-rank="${c.rank}" data-length="${c.length}">` +
      `rule ${c.rank} ${pattern(c.rank)}: ${bytes(c.length)}, ${shown(input, start, start + c.length, 24)}` +
      `${c.rank === rank ? " (wins)" : ""}</li>`).join("") + "</ul>");
  for (const line of [verdict(answer), ...failures(answer, input), ...differences(answer, input), reading(answer, input)])
    html.push(`<p>${line[0].toUpperCase()}${line.slice(1)}</p>`);
  return html.join("");
}
