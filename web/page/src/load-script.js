// SPDX-License-Identifier: MIT
// A classic script of the page's folder added when it is first needed (the
// drawing's Graphviz, the worker's script on a page opened as a file): a
// page opened from file:// may not import a module, but it runs a script.
//
// Interface:
//   loadScript(src, doc = document) -> Promise: resolves once the script
//   `src` has run, the same promise for every call; one that failed to
//   load is tried again at the next call.
const loading = new Map();

export function loadScript(src, doc = document) {
  if (!loading.has(src)) {
    loading.set(src, new Promise((resolve, reject) => {
      const script = doc.createElement("script");
      script.src = src;
      script.onload = () => resolve();
      script.onerror = () => {
        loading.delete(src);
        script.remove();
        reject(new Error(`the page's file ${src} could not be loaded`));
      };
      doc.head.append(script);
    }));
  }
  return loading.get(src);
}
