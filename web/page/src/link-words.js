// SPDX-License-Identifier: MIT
// What the page says of a link that it made, with no browser in it (tested
// under node, web/test/link_words_test.mjs): whether it is copied, how long
// it is against what mail and chat programs carry, and, on a page opened
// as a file, that the link names a file on this computer, which no one
// else can open.
//
// Interface:
//   linkInWords(href, copied) -> {text, offerFile}: the message for the
//   link `href`, copied to the clipboard or not; `offerFile` where the
//   message offers to save the program as a file.

const MiB = 1 << 20;
const ON_DISK = "the address of a file on this computer, which no one else can open. To share the program, put the " +
  "page's folder on a web server and make the link there, or save the program as a file and send that.";

export function linkInWords(href, copied) {
  const length = href.length, n = length.toLocaleString("en");
  const onDisk = new URL(href).protocol === "file:";
  const where = copied ? "The link is copied, and is in the address bar" : "The link is in the address bar";
  if (length <= 2000) {
    return onDisk ? {offerFile: true, text: `${where} (${n} characters), but it is ${ON_DISK}`}
      : {offerFile: false, text: `${where} (${n} characters).`};
  }
  const limit = length > 2 * MiB ? "more than Chromium opens (2 MiB): it will not open there"
    : length > 65536 ? "more than many mail and chat programs carry (Slack cuts messages at 40,000 characters, Firefox keeps no address over 65,536 in its history)"
    : "more than some mail and chat programs carry (Discord sends 2,000 characters a message; Outlook has been seen to cut links at 1,024)";
  return {offerFile: true, text: `${where}, but it is ${n} characters long, ${limit}` +
    (onDisk ? `, and it is ${ON_DISK}` : ". To send the program whole, save it as a file and send that.")};
}
