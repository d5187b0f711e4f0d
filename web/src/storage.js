// SPDX-License-Identifier: MIT
// The program kept: in the browser's storage as it is edited (restored on
// reload), and in a link, the page's address with the program compressed
// (deflate) in its fragment, which the browser sends to no server.
import {textOfBytes, bytesOfText, toBase64url, fromBase64url} from "./bytes.js";

const KEY = "lolex.program";
const LINK = "#program=";

// The program kept in this browser, or null. It is kept as the page's
// text, one character per byte.
export function savedProgram() {
  try {
    const kept = localStorage.getItem(KEY);
    return kept === null ? null : bytesOfText(kept);
  } catch {
    return null;
  }
}

// Keeps `bytes`; false where the browser keeps nothing this large (or
// nothing), and then no older program either, which a reload would bring
// back in its place.
export function saveProgram(bytes) {
  try {
    localStorage.setItem(KEY, textOfBytes(bytes));
    return true;
  } catch {
    try { localStorage.removeItem(KEY); } catch { /* no storage at all */ }
    return false;
  }
}

async function through(bytes, stream) {
  return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

// The fragment of a link to `bytes`.
export async function linkFragment(bytes) {
  return LINK + toBase64url(await through(bytes, new CompressionStream("deflate-raw")));
}

// A link whose program cannot be read: cut short, or changed by hand.
export class DamagedLink extends Error {}

// The program of a link's fragment, or null where `hash` holds no link;
// throws a DamagedLink where it holds one that cannot be read.
export async function programOfFragment(hash) {
  if (!hash.startsWith(LINK)) return null;
  const packed = fromBase64url(hash.slice(LINK.length));
  if (!packed) throw new DamagedLink("the link is not base64url");
  try {
    return await through(packed, new DecompressionStream("deflate-raw"));
  } catch {
    throw new DamagedLink("the link's program does not decompress");
  }
}
