// SPDX-License-Identifier: MIT
// The names of the files that the page saves, with no browser in it
// (tested under node, web/test/file_names_test.mjs). A program's name
// comes from its file, its link or the user, and a link's name is anyone's:
// the file saved is always a program (.lol), a narration (.txt) or the
// automaton's picture (.svg, .png), of a name that can be neither a path
// nor another type.
//
// Interface:
//   savedNames(name) -> {program, narration, automaton: {svg, png}}: the
//   file names for the program named `name`, for its narration and for
//   the automaton's graph as a picture.

// What a name loses: control bytes, path separators and what a file
// system refuses in a name (`:` names a stream on Windows), and the
// marks that reverse the direction of text (`invoice‮lol.exe` shown as
// `invoiceexe.lol`).
const UNSAFE = /[\u0000-\u001f\u007f-\u009f/\\:*?"<>|\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

// The name's stem: with what it must lose taken out, the leading dots and
// blanks too, `.lol` at its end dropped, and every other dot made a dash,
// so that no extension but the one added is left: `invoice.html` saves
// as `invoice-html.lol`, `hello.lol` as `hello.lol`. "program" where
// nothing is left.
function stem(name) {
  const kept = String(name || "").replace(UNSAFE, "").replace(/^[\s.]+/, "").replace(/\.lol$/i, "")
    .replace(/\./g, "-").trim().slice(0, 120);
  return kept || "program";
}

export function savedNames(name) {
  const s = stem(name);
  return {program: `${s}.lol`, narration: `${s}-narration.txt`,
          automaton: {svg: `${s}-automaton.svg`, png: `${s}-automaton.png`}};
}
