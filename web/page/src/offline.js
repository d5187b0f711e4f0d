// SPDX-License-Identifier: MIT
// The page kept for use offline: served over http(s), it registers its
// service worker (service-worker.js, beside index.html), which keeps its
// files. A page opened as a file has none, and needs none.
//
// Interface:
//   keepOffline({location, navigator}) -> Promise of the registration, or
//   null where there is none to make. A browser that refuses one (a
//   private window) leaves the page as it is: it works online as before.
export function keepOffline({location, navigator}) {
  if (!/^https?:$/.test(location.protocol) || !navigator.serviceWorker) return null;
  return navigator.serviceWorker.register("service-worker.js", {updateViaCache: "none"}).catch(() => null);
}
