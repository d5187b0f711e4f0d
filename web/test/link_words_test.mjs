// SPDX-License-Identifier: MIT
// What the page says of a link that it made (src/link-words.js): copied or
// not, its length against what mail and chat programs carry, and, made on a
// page opened as a file, that no one else can open it and what to do.
import {test} from "node:test";
import assert from "node:assert/strict";
import {linkInWords} from "../page/src/link-words.js";

test("a link's message: copied or not, its length, a file's address", () => {
  const web = "https://example.org/lolex/index.html#program=", disk = "file:///home/teacher/lolex/index.html#program=";
  const sized = (start, length) => start + "A".repeat(length - start.length);
  const copied = "The link is copied, and is in the address bar", inBar = "The link is in the address bar";
  const onDisk = "the address of a file on this computer, which no one else can open. To share the program, put the " +
    "page's folder on a web server and make the link there, or save the program as a file and send that.";
  const some = "more than some mail and chat programs carry (Discord sends 2,000 characters a message; Outlook has " +
    "been seen to cut links at 1,024)";
  const many = "more than many mail and chat programs carry (Slack cuts messages at 40,000 characters, Firefox keeps " +
    "no address over 65,536 in its history)";
  const chromium = "more than Chromium opens (2 MiB): it will not open there";
  const whole = ". To send the program whole, save it as a file and send that.";
  // [address, copied, offers a file, message]
  const cases = [
    [sized(web, 60), true, false, `${copied} (60 characters).`],
    [sized(web, 2000), false, false, `${inBar} (2,000 characters).`],
    [sized(web, 2001), true, true, `${copied}, but it is 2,001 characters long, ${some}${whole}`],
    [sized(web, 65537), true, true, `${copied}, but it is 65,537 characters long, ${many}${whole}`],
    [sized(web, 2 * 2 ** 20 + 1), false, true, `${inBar}, but it is 2,097,153 characters long, ${chromium}${whole}`],
    [sized("http://127.0.0.1:8000/#program=", 100), true, false, `${copied} (100 characters).`],
    [sized(disk, 80), true, true, `${copied} (80 characters), but it is ${onDisk}`],
    [sized(disk, 2000), false, true, `${inBar} (2,000 characters), but it is ${onDisk}`],
    [sized(disk, 3000), true, true, `${copied}, but it is 3,000 characters long, ${some}, and it is ${onDisk}`],
    [sized("FILE:///C:/Users/t/lolex/index.html#program=", 70), true, true, `${copied} (70 characters), but it is ${onDisk}`],
  ];
  for (const [href, isCopied, offerFile, text] of cases) {
    assert.deepEqual(linkInWords(href, isCopied), {offerFile, text}, `${href.slice(0, 50)}, ${href.length}`);
  }
});
