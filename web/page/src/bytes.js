// SPDX-License-Identifier: MIT
// The page's byte logic, with no browser in it: the page holds a program as
// text of one character per byte (U+0000 to U+00FF, the byte's value), so
// that a position in the text is a position in the bytes. Here: how a byte
// is shown, what typed or pasted text becomes, what a copied selection
// becomes, and the bytes' round trips through text and base64url.

// Bytes without a visible letter of their own: every byte but printable
// ASCII and the line feed.
export function isMarked(b) { return b !== 0x0a && (b < 0x20 || b > 0x7e); }
// The characters of such bytes, for a regular expression's search.
export const MARKED = /[\u0000-\u0009\u000b-\u001f\u007f-\u00ff]/g;

export function hex(b) { return b.toString(16).toUpperCase().padStart(2, "0"); }

// NUL, tab and carriage return have symbols of their own (in fonts that
// every system has); every other marked byte shows its two hexadecimal
// digits side by side.
const SYMBOLS = {0x00: ["∅", "NUL"], 0x09: ["→", "tab"], 0x0d: ["↵", "carriage return"]};
export function markOf(b) {
  const [text, name] = SYMBOLS[b] || [hex(b), `byte ${hex(b)}`];
  return {text, name, symbol: b in SYMBOLS};
}

// The text of bytes, one character each.
export function textOfBytes(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return text;
}

// The lines of the text of bytes (split at each line feed, which no line
// holds), for an editor's text made of them: no text of the whole is made
// first, so a narration of hundreds of MiB is held once, not twice.
export function linesOfBytes(bytes) {
  const lines = [];
  for (let from = 0; ;) {
    const end = bytes.indexOf(0x0a, from);
    lines.push(textOfBytes(bytes.subarray(from, end < 0 ? bytes.length : end)));
    if (end < 0) return lines;
    from = end + 1;
  }
}

// The bytes of such text.
export function bytesOfText(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The bytes of text given in pieces (an editor's lines and line breaks),
// `length` characters in all: no text of the whole is made first.
export function bytesOfPieces(pieces, length) {
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    for (let i = 0; i < piece.length; i++) bytes[at++] = piece.charCodeAt(i);
  }
  return bytes;
}

// What text that the user types, pastes or drops puts in: its UTF-8 bytes,
// whatever the code points (é is C3 A9, not the byte E9; č is C4 8D). A
// surrogate without its pair is U+FFFD, as any UTF-8 encoder writes it.
const encoder = new TextEncoder();
export function typedText(text) {
  // ASCII is its own bytes: most typing needs no encoding.
  if (!/[^\u0000-\u007f]/.test(text)) return text;
  return textOfBytes(encoder.encode(text));
}

// What a copied selection of such text gives: its bytes read as UTF-8, so
// that what was typed or pasted is copied back as it was; a byte that
// begins no UTF-8 character gives U+FFFD.
const decoder = new TextDecoder("utf-8");
export function copiedText(text) {
  if (!/[^\u0000-\u007f]/.test(text)) return text;
  return decoder.decode(bytesOfText(text));
}

export function fromHex(text) {
  const bytes = new Uint8Array(text.length >> 1);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(text.substr(2 * i, 2), 16);
  return bytes;
}

// Whether byte arrays `a` (which may be missing) and `b` hold the same bytes.
export const sameBytes = (a, b) => Boolean(a) && a.length === b.length && a.every((byte, i) => byte === b[i]);

// base64url without padding (RFC 4648, section 5), for an address's fragment.
export function toBase64url(bytes) {
  return btoa(textOfBytes(bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// null where `text` is no base64url.
export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  return bytesOfText(atob(text.replace(/-/g, "+").replace(/_/g, "/")));
}
