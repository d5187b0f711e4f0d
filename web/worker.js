// SPDX-License-Identifier: MIT
// The scanner's worker: narrates and finds tokens with the WebAssembly
// module, so that the page never waits for it. Messages in: {id, op, input}
// with op "narrate" or "tokens"; out: {id, output, tokens} or {id, error}.
// The input's bytes are handed over as they are and the narration comes
// back as bytes.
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

self.onmessage = async (event) => {
  const {id, op, input} = event.data;
  const module = await ready;
  try {
    const {output, tokens} = narrate(module, input, op === "tokens");
    const transfer = [output.buffer];
    if (tokens) transfer.push(tokens.buffer);
    self.postMessage({id, output, tokens}, transfer);
  } catch (e) {
    self.postMessage({id, error: e.message});
  }
};
