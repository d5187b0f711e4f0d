// SPDX-License-Identifier: MIT
// Why a rule won: the explanation of one match of the rule table.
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
//   failed(answer, input) -> the rules that tried and failed at the match,
//     which the explanation tells of: [{rank, length matched before failing}].
//   escapeHtml(text) -> the text as HTML.
import {isMarked, markOf} from "./bytes.js";
import {ruleOf, EXIT, WORD, NUMBER, LAST, FIRST_PHRASE, BLOCK_CLOSER} from "./table.js";

export function escapeHtml(s) { return s.replace(/[&<>"]/g, (c) => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"})[c]); }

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
// matched is no lesson), and a phrase of one word only where a space cut
// it short (`OMG WTF`): a word that merely begins like a phrase, as `IT`
// does `ITZ`, is no lesson either.
export function failed(answer, input) {
  const matched = new Set(answer.candidates.map((c) => c.rank));
  const lesson = (t) => {
    if (t.rank <= 3) return true;
    const phrase = ruleOf(t.rank).phrase;
    return t.length >= answer.length && (phrase.includes(" ") || phrase.endsWith("?") ||
                                          input[answer.start + t.length] === 0x20);
  };
  return answer.tried.filter((t) => !matched.has(t.rank) && lesson(t));
}

// Where a block comment that never closes has its TLDRs, each without the
// line break that would end it: what follows the first and the last.
const CLOSER = [...BLOCK_CLOSER].map((c) => c.charCodeAt(0));
function unclosing(input, from) {
  const at = [];
  for (let i = input.indexOf(CLOSER[0], from); i >= 0; i = input.indexOf(CLOSER[0], i + 1)) {
    if (CLOSER.every((c, k) => input[i + k] === c)) at.push(i);
  }
  return at;
}
function afterTldr(input, i) {
  const next = i + CLOSER.length;
  if (next >= input.length) return "the input ends after it";
  if (input[next] === 0x0d) return next + 1 >= input.length ? "a carriage return and then the end of the input"
    : "a carriage return with no line feed after it";
  return `${found(input, next)} follows it`;
}

// Where a rule tried and failed.
function failures(answer, input) {
  const {start} = answer;
  const lines = [];
  for (const t of failed(answer, input)) {
    const end = start + t.length;
    if (t.rank === 2) {
      const cause = end >= input.length
        ? `the input ends before a line feed comes`
        : `a carriage return at byte ${end - 1} has no line feed after it`;
      lines.push(`${label(2)}, tried: it read ${shown(input, start, end)} and then ${cause}, so it matches nothing here.`);
    } else if (t.rank === 3) {
      const tldrs = unclosing(input, start + 4), tldr = "<code>TLDR</code>";
      const last = tldrs[tldrs.length - 1];
      const why = tldrs.length === 0 ? `no ${tldr} follows this <code>OBTW</code> anywhere`
        : (tldrs.length === 1 ? `the one ${tldr} after this <code>OBTW</code>, at byte ${last}, has no line break ` +
            `after it (${afterTldr(input, last)})`
          : `none of the ${tldrs.length} ${tldr}s after this <code>OBTW</code> has a line break after it (the ` +
            `last, at byte ${last}: ${afterTldr(input, last)})`) +
          `, and a block comment ends only at a ${tldr} and a line break`;
      lines.push(`${label(3)}, tried: it read all ${bytes(input.length - start)} to the end of the input, and ` +
        `${why}, so it matches nothing here.`);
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

// Whether a rule could still have gone on at the end of the input: a run of
// letters or digits that reaches it, or a rule that tried and got there
// (its text needed more).
function goesOn(answer, input) {
  const rest = input.length - answer.start;
  return answer.candidates.some((c) => (c.rank === WORD || c.rank === NUMBER) && c.length === rest) ||
    answer.tried.some((t) => t.length === rest);
}

// The bytes that the scanner read to decide. Three things are told apart:
// what the automaton needs (a match whose last state has no transition on
// any byte is decided at its last byte; one whose state still has some, by
// the byte after it), what flex's full-table loop does (it reads the byte
// after the match anyway, to look up its transition), and what lolex does
// on a pipe or a terminal (it narrates a phrase decided at its last byte,
// and a match that ends a line, as soon as that byte has arrived, and
// waits for the deciding byte of the others).
function reading(answer, input) {
  const {start, length, rank, read, complete} = answer;
  const rest = input.length - start;
  if (read > rest && goesOn(answer, input))
    return `To decide, the scanner read on to the end of the input (${bytes(rest)} from here): ` +
      `until then a rule could still have gone on.`;
  if (complete) {
    const next = start + length;
    return `The match is complete at its last byte: the automaton's state there has no transition on any byte, so ` +
      `no further byte is needed to decide it. flex's full-table loop ` +
      (next < input.length ? `reads the byte after it anyway, ${found(input, next)} (byte ${next}), looking up its ` +
        `transition before it sees there is none`
        : `looks for the byte after it anyway, and finds the end of the input`) +
      (rank >= FIRST_PHRASE && rank < EXIT || input[next - 1] === 0x0a
        ? `; lolex, on a pipe or a terminal, narrates the match as soon as its last byte has arrived.` : ".");
  }
  if (read > rest)
    return `To decide, the scanner read ${bytes(rest)} from here, ${shown(input, start, input.length)}, ` +
      `up to the end of the input: after byte ${input.length - 1}, no rule could go on.`;
  const last = start + read - 1;
  return `To decide, the scanner read ${bytes(read)} from here, ${shown(input, start, start + read)}` +
    (read > length ? `: at ${found(input, last)}, byte ${last}, no rule could go on. After the match's last byte ` +
      `the automaton's state still has transitions, so a further byte decides it, and lolex too waits for that byte.`
      : ".");
}

// What becomes of the bytes after `exit`: none gets a token; the scanner
// looked at the first of them only to decide, and never scans the others
// (they are read into its buffer with the rest of the input, never matched).
function afterExit(answer, input) {
  const after = input.length - answer.start - 4;
  if (after <= 0) return "";
  const looked = Math.min(answer.read, input.length - answer.start) - 4;
  const never = after - looked;
  return `, and the ${bytes(after)} after it ${after === 1 ? "gets" : "get"} no token: ` +
    (looked > 0 ? `the scanner looked at ${after === 1 ? "it" : looked === 1 ? "the first" : `the first ${looked}`} only to decide ` +
      `(${found(input, answer.start + 4)})` + (never > 0 ? ` and never scans the other ${never}` : "")
     : `the scanner never scans ${after === 1 ? "it" : "them"}`);
}

export function describe(answer, {input, output, report}) {
  const {start, length, rank, candidates} = answer;
  const rule = ruleOf(rank);
  const what = rank === EXIT ? `prints nothing: the scan ends here${afterExit(answer, input)}`
    : report && report.length ? `prints ${shown(output, report.start, report.start + report.length)}` : "prints nothing";
  const html = [];
  // The rule's name, its pattern where the name does not already say it (a
  // phrase's name is its text, as is exit's), and the kind of token that it
  // makes (the legend's name for the token's colour).
  const literal = /^"([^"\\]*)"$/.exec(rule.pattern);
  const own = literal && rule.name.includes(literal[1]) ? "" : ` ${pattern(rank)}`;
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
