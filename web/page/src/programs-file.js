// SPDX-License-Identifier: MIT
// All the programs of the list in one file, and back: what *Your programs*
// saves and imports, with no browser in it (tested under node,
// web/test/programs_file_test.mjs). The file is JSON, one object:
//
//   {"format": "lolex programs", "version": 1, "saved": "2027-01-03T19:00:00.000Z",
//    "programs": [{"id": "…", "name": "loop.lol", "source": "example", "changed": 1798916400000,
//                  "size": 42, "bytes": "SEFJ…"}, …]}
//
// each program with its entry's id, name, source ("file", "example",
// "link", "typed" or "kept"), the time of its last change (milliseconds
// since 1970), its size and its bytes in base64 (RFC 4648, with padding),
// and, where the entry has them, "example" (the example it was begun
// from) and "origin" (the signature of the link it came from). A file of
// another format, of a later version, or with any program that cannot be
// read whole is refused, and nothing of it is imported.
//
// Interface:
//   programsFile(records, saved) -> the file's text in parts (strings, for a Blob), of `records`
//     ({meta, bytes} each, as the store reads them), saved at the Date `saved`;
//   readProgramsFile(text) -> [{meta, bytes}], the programs of a file's text, or throws a
//     ProgramsFileError whose message says why the file cannot be read;
//   toImport(existing, incoming, newId) -> {add, already}: of the programs `incoming`, those that the
//     list does not hold yet (`add`, {meta, bytes} each, with a new id where theirs is another
//     entry's), and how many it does (`already`); `existing` is the list's programs ({meta, bytes}).
import {textOfBytes, bytesOfText, sameBytes} from "./bytes.js";
import {firstLine, cleanName} from "./storage.js";

export const FORMAT = "lolex programs", VERSION = 1;
const SOURCES = ["file", "example", "link", "typed", "kept"];
const TEXTS = ["example", "origin"];  // optional fields, strings where given

export class ProgramsFileError extends Error {}

const toBase64 = (bytes) => btoa(textOfBytes(bytes));
function fromBase64(text) {
  if (typeof text !== "string" || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  return bytesOfText(atob(text));
}

export function programsFile(records, saved) {
  const head = `{"format": ${JSON.stringify(FORMAT)}, "version": ${VERSION}, "saved": ${JSON.stringify(saved.toISOString())},` +
    ` "programs": [`;
  const parts = [head];
  records.forEach(({meta, bytes}, i) => {
    const fields = {id: meta.id, name: meta.name || "", source: meta.source, changed: meta.changed, size: bytes.length};
    for (const t of TEXTS) if (typeof meta[t] === "string") fields[t] = meta[t];
    parts.push(`${i ? "," : ""}\n  ${JSON.stringify(fields).slice(0, -1)}, "bytes": "`, toBase64(bytes), `"}`);
  });
  parts.push("\n]}\n");
  return parts;
}

// What is wrong with program `p` of a file, or "".
function fault(p) {
  if (!p || typeof p !== "object" || Array.isArray(p)) return "is not an object";
  if (typeof p.id !== "string" || !p.id || p.id.length > 200) return "has no id";
  if (typeof p.name !== "string") return "has no name";
  if (!SOURCES.includes(p.source)) return `comes from ${JSON.stringify(String(p.source))}, which this page does not know`;
  if (!Number.isSafeInteger(p.changed) || p.changed < 0) return "has no time of its last change";
  for (const t of TEXTS) if (t in p && typeof p[t] !== "string") return `has a field "${t}" that is not text`;
  if (fromBase64(p.bytes) === null) return "has no bytes in base64";
  if (p.size !== fromBase64(p.bytes).length) return `says it has ${p.size} bytes, but its bytes are not as many`;
  return "";
}

export function readProgramsFile(text) {
  let file;
  try { file = JSON.parse(text); } catch { throw new ProgramsFileError("it is not JSON (it may have been cut short)"); }
  if (!file || file.format !== FORMAT) throw new ProgramsFileError("it is not a file of programs saved by this page");
  if (!Number.isSafeInteger(file.version) || file.version < 1)
    throw new ProgramsFileError("its version is not a number");
  if (file.version > VERSION) {
    throw new ProgramsFileError(`it was saved by a later version of this page (its version ${file.version}; ` +
      `this page reads version ${VERSION})`);
  }
  if (!Array.isArray(file.programs)) throw new ProgramsFileError("it holds no list of programs");
  const ids = new Set();
  return file.programs.map((p, i) => {
    const wrong = fault(p) || (ids.has(p.id) ? "has the id of another program of the file" : "");
    if (wrong) throw new ProgramsFileError(`its program ${i + 1} of ${file.programs.length} ${wrong}`);
    ids.add(p.id);
    const bytes = fromBase64(p.bytes);
    const meta = {id: p.id, name: cleanName(p.name), source: p.source, changed: p.changed, size: bytes.length,
                  first: firstLine(bytes), revision: 1};
    for (const t of TEXTS) if (typeof p[t] === "string") meta[t] = p[t];
    return {meta, bytes};
  });
}

// A program is in the list already where an entry holds its bytes under
// its id or its name: a file imported twice, or saved from this list,
// adds nothing. Any other is added beside what is there (an entry of the
// same name keeps its own bytes), under a new id where its own is taken.
export function toImport(existing, incoming, newId) {
  const here = [...existing], ids = new Set(existing.map((r) => r.meta.id)), add = [];
  let already = 0;
  for (const program of incoming) {
    const {meta, bytes} = program;
    if (here.some((r) => (r.meta.id === meta.id || r.meta.name === meta.name) && sameBytes(r.bytes, bytes))) {
      already++;
      continue;
    }
    const added = ids.has(meta.id) ? {meta: {...meta, id: newId()}, bytes} : program;
    ids.add(added.meta.id);
    here.push(added);
    add.push(added);
  }
  return {add, already};
}
