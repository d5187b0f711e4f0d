// SPDX-License-Identifier: MIT
// The scanner's worker: narrates and finds tokens with the WebAssembly
// module, so that the page never waits for it. Messages in: {id, op, input}
// with op "narrate" or "tokens"; out: {id, output, tokens} or {id, error}.
// The input's bytes are handed over as they are and the narration comes
// back as bytes. {id, op: "explain", input, start} asks which rules of the
// README's table match at byte `start`; out: {id, explanation} (see
// explain() below).
const ready = createLolexModule({
  print: () => {},
  printErr: (text) => { errors.push(text); },
});
const errors = [];
const fieldsPerToken = 8;

function narrate(module, input, record) {
  const at = module._malloc(Math.max(input.length, 1));
  try {
    module.HEAPU8.set(input, at);
    errors.length = 0;
    const out = module._lolex_narrate(at, input.length, record ? 1 : 0);
    const output = module.HEAPU8.slice(out, out + module._lolex_output_size());
    let tokens = null;
    if (record) {
      const first = module._lolex_tokens() >> 2;
      tokens = module.HEAP32.slice(first, first + fieldsPerToken * module._lolex_token_count());
    }
    return {output, tokens};
  } catch (e) {
    // A fatal error of the scanner ends it as the program would end; its
    // message went to standard error.
    throw new Error(errors.join("\n") || String(e));
  } finally {
    module._free(at);
  }
}

const RANKS = 37;

// Every rule of the README's table that matches at byte `start` of `input`,
// by the teaching table's scanner (web/engine/rules.l):
//   {rank: the winner's,
//    candidates: [{rank, length}] in rank order,
//    read: the bytes from start that the scanner looked at to decide (one
//      more than there are when it read to the end of the input),
//    tried: [{rank, length}], how far a rule that matches no text got,
//    plain: for a block comment, the length that a plain flex build's rule
//      would match (to the last terminator), or -1 where it is the same}
function explain(module, input, start) {
  const at = module._malloc(Math.max(input.length, 1));
  try {
    module.HEAPU8.set(input, at);
    const r = module._lolex_rules_at(at, input.length, start) >> 2;
    const a = module.HEAP32.subarray(r, r + 3 + 2 * RANKS);
    const candidates = [], tried = [];
    for (let rank = 1; rank <= RANKS; rank++) {
      if (a[2 + rank]) candidates.push({rank, length: a[2 + rank]});
      if (a[2 + RANKS + rank]) tried.push({rank, length: a[2 + RANKS + rank]});
    }
    return {rank: a[0], candidates, read: a[1], tried, plain: a[2]};
  } finally {
    module._free(at);
  }
}

self.onmessage = async (event) => {
  const {id, op, input} = event.data;
  const module = await ready;
  try {
    if (op === "explain") {
      self.postMessage({id, explanation: explain(module, input, event.data.start)});
      return;
    }
    const {output, tokens} = narrate(module, input, op === "tokens");
    const transfer = [output.buffer];
    if (tokens) transfer.push(tokens.buffer);
    self.postMessage({id, output, tokens}, transfer);
  } catch (e) {
    self.postMessage({id, error: e.message});
  }
};
