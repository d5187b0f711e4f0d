// SPDX-License-Identifier: MIT
// The page's byte logic (page/src/bytes.js), without a browser: what typed and
// pasted text becomes, what a copy gives back, how each byte is shown, and
// the round trips through the page's text and base64url.
import {test} from "node:test";
import assert from "node:assert/strict";
import {typedText, copiedText, textOfBytes, linesOfBytes, bytesOfText, bytesOfPieces, markOf, isMarked, MARKED,
        toBase64url, fromBase64url, fromHex} from "../page/src/bytes.js";

const hexOf = (text) => Buffer.from(bytesOfText(text)).toString("hex");
const every = Uint8Array.from({length: 256}, (_, b) => b);

test("typed text becomes its UTF-8 bytes, whatever the code point", () => {
  const cases = [
    ["HAI", "484149"],
    ["č", "c48d"], ["ą", "c485"], ["Ā", "c480"], ["ǎ", "c78e"], ["é", "c3a9"], ["ÿ", "c3bf"],
    ["∅", "e28885"], ["😀", "f09f9880"],
    ["a\r\nb\rc\n", "610d0a620d630a"], ["\t\0\x7f", "09007f"],
    ["\ud800", "efbfbd"],  // a surrogate without its pair
  ];
  for (const [typed, hex] of cases) assert.equal(hexOf(typedText(typed)), hex, JSON.stringify(typed));
});

test("a copy gives the bytes read as UTF-8; typing that back gives the same bytes", () => {
  const cases = [
    ["610d6209630064", "a\rb\tc\0d"],
    ["c48dc480f09f9880", "čĀ😀"],
    ["ff41", "\ufffdA"],  // no UTF-8: the replacement character
    ["c3", "\ufffd"],
  ];
  for (const [hex, text] of cases) {
    const chars = textOfBytes(fromHex(hex));
    assert.equal(copiedText(chars), text, hex);
    if (!text.includes("\ufffd")) assert.equal(hexOf(typedText(copiedText(chars))), hex, `${hex} again`);
  }
});

test("every byte value: its own character, and a mark where it has no letter", () => {
  const text = textOfBytes(every);
  assert.equal(text.length, 256);
  assert.deepEqual(bytesOfText(text), every);
  for (let b = 0; b < 256; b++) {
    const c = String.fromCharCode(b);
    const printable = b === 0x0a || (b >= 0x20 && b <= 0x7e);
    assert.equal(isMarked(b), !printable, `byte ${b}`);
    assert.equal(c.match(MARKED) !== null, !printable, `byte ${b}: the pattern`);
    MARKED.lastIndex = 0;
  }
  const marks = [[0x00, "∅", "NUL"], [0x09, "→", "tab"], [0x0d, "↵", "carriage return"],
                 [0x01, "01", "byte 01"], [0x7f, "7F", "byte 7F"], [0xc3, "C3", "byte C3"], [0xff, "FF", "byte FF"]];
  for (const [b, text, name] of marks) assert.deepEqual([markOf(b).text, markOf(b).name], [text, name]);
});

test("base64url round trip of every byte value, and refusals", () => {
  for (const n of [0, 1, 2, 3, 255, 256]) {
    const bytes = every.subarray(0, n);
    const text = toBase64url(bytes);
    assert.match(text, /^[A-Za-z0-9_-]*$/);
    assert.deepEqual(fromBase64url(text), bytes, `${n} bytes`);
  }
  for (const bad of ["a", "ab+c", "ab/c", "ab=="]) assert.equal(fromBase64url(bad), null, bad);
});

test("the lines of bytes: split at each line feed alone, every other byte kept", () => {
  const long = "x".repeat(20000);  // longer than a piece of textOfBytes
  // [bytes, lines]
  const cases = [
    ["", [""]], ["\n", ["", ""]], ["a", ["a"]], ["a\nb\n", ["a", "b", ""]],
    ["\r\n\r", ["\r", "\r"]], ["\0\xff\n\n\x85", ["\0\xff", "", "\x85"]],
    [long + "\n" + long, [long, long]],
  ];
  for (const [text, lines] of cases) {
    assert.deepEqual(linesOfBytes(Buffer.from(text, "latin1")), lines, JSON.stringify(text).slice(0, 40));
  }
});

test("the bytes of text in pieces, as an editor's lines and line breaks give it", () => {
  const long = "y".repeat(20000);
  // [pieces, the bytes' hex]
  const cases = [
    [[], ""], [[""], ""], [["a"], "61"], [["a", "\n", "b"], "610a62"], [["", "\n", "", "\n"], "0a0a"],
    [["\0\xff", "\n", "\r\x85"], "00ff0a0d85"], [[long, "\n", long], "79".repeat(20000) + "0a" + "79".repeat(20000)],
  ];
  for (const [pieces, hex] of cases) {
    const length = pieces.reduce((n, piece) => n + piece.length, 0);
    assert.equal(Buffer.from(bytesOfPieces(pieces, length)).toString("hex"), hex, JSON.stringify(pieces).slice(0, 40));
  }
  // every byte value, in lines as linesOfBytes makes them
  const lines = linesOfBytes(every), pieces = lines.flatMap((line, i) => (i ? ["\n", line] : [line]));
  assert.deepEqual(bytesOfPieces(pieces, every.length), every);
});
