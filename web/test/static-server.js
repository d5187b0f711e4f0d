// SPDX-License-Identifier: MIT
// A static server of a folder on 127.0.0.1, for the browser test and the
// page benchmark.
//   serve(dir, port = 0, served = () => {}) -> {origin, asked, close()}
//   port 0 takes a port of its own; `asked` holds the paths asked of it, in
//   order; served(name, size, askedAt) is told of each file it sends (its
//   path, its bytes, and when it was asked, in ms since the epoch).
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css"};

async function serve(dir, port = 0, served = () => {}) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const at = Date.now();
    asked.push(req.url);
    const name = path.join(dir, path.normalize(decodeURIComponent(req.url.split("?")[0])).replace(/^\/+$/, "index.html"));
    fs.readFile(name, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      served(name, data.length, at);
      res.writeHead(200, {"Content-Type": TYPES[path.extname(name)] || "application/octet-stream"});
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  return {origin: `http://127.0.0.1:${server.address().port}`, asked,
          close: () => { server.close(); server.closeAllConnections(); }};
}

module.exports = {serve};
