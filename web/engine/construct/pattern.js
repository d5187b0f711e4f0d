// SPDX-License-Identifier: MIT
// A flex pattern read into a tree, in the syntax that the teaching table
// uses: strings "…", classes [...] (ranges, ^ for the bytes not listed),
// `.` (any byte but the line feed), bytes written as they are or escaped
// (\n \t \r \f \v \a \b, \0 and octal \101, hexadecimal \x41, any other
// byte after a backslash for itself), `*`, `+`, `?`, `{n}`, `{n,}`,
// `{n,m}`, `|`, groups and named definitions {name}. What flex has beyond
// that (trailing context, anchors, start conditions, <<EOF>>, class
// expressions such as [:alpha:]) is refused, with where it stands.
//
// The tree's nodes:
//   {type: "bytes", ranges: [[first, last], ...]}: one byte of the ranges
//   {type: "sequence", items: [node, ...]}
//   {type: "choice", options: [node, ...]}
//   {type: "repeat", item, min, max}: max is Infinity for no bound
// A name's pattern is read where it is used, as flex puts it in
// parentheses there.

// The largest count that a repetition may have.
export const REPEAT_LIMIT = 1000;

// A pattern that cannot be read: `index` is where in `pattern` the fault
// is, and the message says what stands there. In a named definition's
// pattern, `name` is the definition's name.
export class PatternError extends Error {
  constructor(pattern, index, what, name = null) {
    super(`${name === null ? "" : `In {${name}}: `}${what}, at ${index} of ${JSON.stringify(pattern)}`);
    this.name = "PatternError";
    Object.assign(this, {pattern, index, what, definition: name});
  }
}

const ESCAPED = {n: 10, t: 9, r: 13, f: 12, v: 11, a: 7, b: 8};
const NEWLINE = 10;
const isOctal = (c) => c >= "0" && c <= "7";
const isHex = (c) => /^[0-9a-fA-F]$/.test(c);

// The byte ranges of every byte but those of `ranges` (sorted, apart).
export function complement(ranges) {
  const out = [];
  let from = 0;
  for (const [first, last] of ranges) {
    if (first > from) out.push([from, first - 1]);
    from = last + 1;
  }
  if (from <= 255) out.push([from, 255]);
  return out;
}

// Ranges sorted and joined where they touch or overlap.
export function normalised(ranges) {
  const sorted = ranges.map(([a, b]) => [a, b]).sort((x, y) => x[0] - y[0]);
  const out = [];
  for (const r of sorted) {
    const last = out[out.length - 1];
    if (last && r[0] <= last[1] + 1) last[1] = Math.max(last[1], r[1]); else out.push(r);
  }
  return out;
}

const ANY_BUT_NEWLINE = complement([[NEWLINE, NEWLINE]]);
const byteNode = (byte) => ({type: "bytes", ranges: [[byte, byte]]});

// Reads one pattern; `definitions` maps each name to its pattern.
// Throws a PatternError for what it does not take.
export function parsePattern(pattern, definitions = new Map(), name = null, using = []) {
  let i = 0;
  const fail = (what, at = i) => { throw new PatternError(pattern, at, what, name); };
  const peek = () => pattern[i];
  const atEnd = () => i >= pattern.length;

  // A byte of the pattern, as the pattern's text holds it: one character
  // of U+0000 to U+00FF.
  function byteAt(at) {
    const code = pattern.charCodeAt(at);
    if (code > 255) fail(`"${pattern[at]}" is not a byte (write it as its bytes, \\xHH)`, at);
    return code;
  }

  // The byte that a backslash at `i` stands for; `i` moves past it.
  function escape() {
    const at = i++;
    if (atEnd()) fail("a backslash ends the pattern", at);
    const c = pattern[i];
    if (isOctal(c)) {
      let digits = "";
      while (digits.length < 3 && isOctal(pattern[i])) digits += pattern[i++];
      const value = parseInt(digits, 8);
      if (value > 255) fail(`the octal escape \\${digits} is more than a byte`, at);
      return value;
    }
    if (c === "x") {
      i++;
      let digits = "";
      while (digits.length < 2 && isHex(pattern[i] || "")) digits += pattern[i++];
      if (!digits) fail("\\x with no hexadecimal digit after it", at);
      return parseInt(digits, 16);
    }
    i++;
    return Object.hasOwn(ESCAPED, c) ? ESCAPED[c] : byteAt(i - 1);
  }

  function quoted() {
    const at = i++;
    const items = [];
    while (!atEnd() && peek() !== "\"") {
      items.push(byteNode(peek() === "\\" ? escape() : byteAt(i++)));
    }
    if (atEnd()) fail("a string that is never closed", at);
    i++;
    if (items.length === 0) fail("an empty string", at);
    return items.length === 1 ? items[0] : {type: "sequence", items};
  }

  function bracket() {
    const at = i++;
    let negated = false;
    if (peek() === "^") { negated = true; i++; }
    const ranges = [];
    let first = true;
    while (!atEnd() && (peek() !== "]" || first)) {
      if (pattern.startsWith("[:", i)) fail("a class expression such as [:alpha:] is not taken");
      const from = i;
      const low = peek() === "\\" ? escape() : byteAt(i++);
      first = false;
      if (peek() === "-" && pattern[i + 1] !== "]" && i + 1 < pattern.length) {
        i++;
        const high = peek() === "\\" ? escape() : byteAt(i++);
        if (high < low) fail("a range whose end comes before its start", from);
        ranges.push([low, high]);
      } else {
        ranges.push([low, low]);
      }
    }
    if (atEnd()) fail("a class that is never closed", at);
    i++;
    const bytes = normalised(ranges);
    const set = negated ? complement(bytes) : bytes;
    if (set.length === 0) fail("a class with no byte in it", at);
    return {type: "bytes", ranges: set};
  }

  // {n}, {n,}, {n,m} after an item, or {name}.
  function braces() {
    const at = i;
    const close = pattern.indexOf("}", i);
    if (close < 0) fail("a brace that is never closed");
    const inside = pattern.slice(i + 1, close);
    i = close + 1;
    const count = /^(\d+)(,(\d*))?$/.exec(inside);
    if (count) {
      const min = Number(count[1]);
      const max = count[2] === undefined ? min : count[3] === "" ? Infinity : Number(count[3]);
      if (max < min) fail(`a repetition {${inside}} whose most is less than its least`, at);
      if (min > REPEAT_LIMIT || (max !== Infinity && max > REPEAT_LIMIT)) {
        fail(`a repetition {${inside}} of more than ${REPEAT_LIMIT}`, at);
      }
      if (max === 0) fail(`a repetition {${inside}} that matches nothing`, at);
      return {count: {min, max}};
    }
    if (!/^[A-Za-z_][A-Za-z0-9_-]*$/.test(inside)) fail(`"{${inside}}" is neither a repetition nor a name`, at);
    if (!definitions.has(inside)) fail(`{${inside}} is not defined`, at);
    if (inside === name || using.includes(inside)) fail(`{${inside}} uses itself`, at);
    return {name: inside, node: parsePattern(definitions.get(inside), definitions, inside,
                                             name === null ? using : [...using, name])};
  }

  const REFUSED = {
    "/": "trailing context (/) is not taken",
    "^": "an anchor to the start of a line (^) is not taken",
    "$": "an anchor to the end of a line ($) is not taken",
    "<": "a start condition or <<EOF>> (<) is not taken",
    " ": "a blank outside quotes ends a flex pattern",
    "\t": "a blank outside quotes ends a flex pattern",
    "\n": "a line feed outside quotes ends a flex pattern",
  };

  // One item: a byte, a string, a class, `.`, a group or a name.
  function item() {
    const c = peek();
    if (Object.hasOwn(REFUSED, c)) fail(REFUSED[c]);
    if (c === "\"") return quoted();
    if (c === "[") return bracket();
    if (c === ".") { i++; return {type: "bytes", ranges: ANY_BUT_NEWLINE}; }
    if (c === "\\") return byteNode(escape());
    if (c === "(") {
      const at = i++;
      const inner = choice();
      if (peek() !== ")") fail("a group that is never closed", at);
      i++;
      return inner;
    }
    if (c === "{") {
      const b = braces();
      if (b.count) fail("a repetition with nothing before it", i - 1);
      return b.node;
    }
    if ("*+?".includes(c)) fail(`"${c}" with nothing before it`);
    if (c === ")" || c === "|") fail(`an empty ${c === ")" ? "group" : "alternative"}`);
    if (c === "]" || c === "}") fail(`"${c}" with no opening one`);
    i++;
    return byteNode(byteAt(i - 1));
  }

  // An item and the repetitions after it.
  function repeated() {
    let node = item();
    for (;;) {
      const c = peek();
      if (c === "*") { i++; node = {type: "repeat", item: node, min: 0, max: Infinity}; }
      else if (c === "+") { i++; node = {type: "repeat", item: node, min: 1, max: Infinity}; }
      else if (c === "?") { i++; node = {type: "repeat", item: node, min: 0, max: 1}; }
      else if (c === "{" && /^\{\d/.test(pattern.slice(i))) {
        const {count} = braces();
        node = {type: "repeat", item: node, ...count};
      } else return node;
    }
  }

  function sequence() {
    const items = [];
    while (!atEnd() && peek() !== "|" && peek() !== ")") items.push(repeated());
    if (items.length === 0) fail(peek() === ")" && pattern[i - 1] === "(" ? "an empty group" : "an empty alternative");
    return items.length === 1 ? items[0] : {type: "sequence", items};
  }

  function choice() {
    const options = [sequence()];
    while (peek() === "|") { i++; options.push(sequence()); }
    return options.length === 1 ? options[0] : {type: "choice", options};
  }

  if (pattern.length === 0) fail("an empty pattern", 0);
  const tree = choice();
  if (!atEnd()) fail(`"${peek()}" with no opening one`);
  return tree;
}
