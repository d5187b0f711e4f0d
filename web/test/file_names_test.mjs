// SPDX-License-Identifier: MIT
// The names of the files that the page saves (src/file-names.js): a
// program's name, from a file, a link or the user, gives a .lol, a .txt
// and the automaton's .svg and .png, of a name that is neither a path nor
// of another type.
import {test} from "node:test";
import assert from "node:assert/strict";
import {savedNames} from "../page/src/file-names.js";

test("a program's name gives a .lol, a .txt, an .svg and a .png, and no other type or path", () => {
  // [the program's name, its file's name, its narration's]; the automaton's
  // pictures are named as the narration is, -automaton.svg and .png.
  const cases = [
    ["hello.lol", "hello.lol", "hello-narration.txt"],
    ["HELLO.LOL", "HELLO.lol", "HELLO-narration.txt"],
    ["loops", "loops.lol", "loops-narration.txt"],
    ["invoice.html", "invoice-html.lol", "invoice-html-narration.txt"],
    ["setup.exe", "setup-exe.lol", "setup-exe-narration.txt"],
    ["run.bat", "run-bat.lol", "run-bat-narration.txt"],
    ["x.lol.desktop", "x-lol-desktop.lol", "x-lol-desktop-narration.txt"],
    ["a.b.lol", "a-b.lol", "a-b-narration.txt"],
    ["../../.bashrc", "bashrc.lol", "bashrc-narration.txt"],
    ["..\\..\\AppData\\run.cmd", "AppDatarun-cmd.lol", "AppDatarun-cmd-narration.txt"],
    [".hidden", "hidden.lol", "hidden-narration.txt"],
    ["  . x", "x.lol", "x-narration.txt"],
    ["C:evil.lol", "Cevil.lol", "Cevil-narration.txt"],
    ["a\u0000b\nc\u0085d\u007f.lol", "abcd.lol", "abcd-narration.txt"],
    ["invoice\u202elol.exe", "invoicelol-exe.lol", "invoicelol-exe-narration.txt"],
    ['why?*<>|".lol', "why.lol", "why-narration.txt"],
    ["mañana.lol", "mañana.lol", "mañana-narration.txt"],
    ["", "program.lol", "program-narration.txt"],
    [undefined, "program.lol", "program-narration.txt"],
    ["...", "program.lol", "program-narration.txt"],
    [".lol", "lol.lol", "lol-narration.txt"],
    ["/\\", "program.lol", "program-narration.txt"],
    ["x".repeat(200) + ".exe", "x".repeat(120) + ".lol", "x".repeat(120) + "-narration.txt"],
  ];
  for (const [name, program, narration] of cases) {
    const picture = narration.replace(/-narration\.txt$/, "-automaton");
    assert.deepEqual(savedNames(name), {program, narration, automaton: {svg: `${picture}.svg`, png: `${picture}.png`}},
                     JSON.stringify(name));
  }
});
