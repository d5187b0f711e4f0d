// SPDX-License-Identifier: MIT
// The module's memory, as every operation of the worker hands it an input.

// `input` in the module's memory while `use(at)` runs.
export function inMemory(module, input, use) {
  const at = module._malloc(Math.max(input.length, 1));
  try {
    module.HEAPU8.set(input, at);
    return use(at);
  } finally {
    module._free(at);
  }
}
