#!/usr/bin/env node
// Serves the browser build's folder on the loopback address only, compressed the way a web
// host would serve it. `scripts/play --web` runs it; the browser tests use start() directly.
//
//   node scripts/web-serve.js DIR [PORT]     (PORT 0 or none: any free port)
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".otf": "font/otf",
  ".png": "image/png",
  ".json": "application/json",
};

// Resolves a request path inside `root`; null for anything outside it or not a plain file.
function resolve(root, urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split("?")[0]);
  } catch {
    return null;
  }
  if (p.includes("\0")) return null;
  if (p.endsWith("/")) p += "index.html";
  const full = path.resolve(root, "." + path.posix.normalize("/" + p));
  if (full !== root && !full.startsWith(root + path.sep)) return null;
  try {
    if (!fs.statSync(full).isFile()) return null;
  } catch {
    return null;
  }
  return full;
}

// Starts serving `dir`; resolves to { server, url, bytesSent() } once listening. With
// `options.backend` ({ url, appId, restKey }) the page is told to read its backend.json, which
// names that backend, as an operator's page and file would.
function start(dir, port = 0, options = {}) {
  const root = fs.realpathSync(dir);
  const cache = new Map(); // compressed bodies by file, rebuilt when a file changes
  let sent = 0;
  const server = http.createServer((req, res) => {
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    if (options.backend && (req.url || "").split("?")[0] === "/backend.json") {
      const body = Buffer.from(JSON.stringify(options.backend));
      res.writeHead(200, { "Content-Type": types[".json"], "Cache-Control": "no-store",
        "Content-Length": body.length, "X-Content-Type-Options": "nosniff" });
      res.end(req.method === "HEAD" ? undefined : body);
      return;
    }
    const file = resolve(root, req.url || "/");
    if (!file) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const stat = fs.statSync(file);
    const headers = {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
      "X-Content-Type-Options": "nosniff",
    };
    let body = fs.readFileSync(file);
    // The page is told to read its backend.json, as an operator's page would be.
    if (options.backend && path.basename(file) === "index.html") {
      body = Buffer.from(body.toString("utf8").replace("</head>",
        '<meta name="backend-settings" content="backend.json">\n</head>'));
    }
    const accepts = String(req.headers["accept-encoding"] || "");
    if (/\bgzip\b/.test(accepts) && path.extname(file) !== ".png") {
      const key = file + ":" + stat.mtimeMs + ":" + stat.size;
      if (!cache.has(key)) cache.set(key, zlib.gzipSync(body, { level: 9 }));
      body = cache.get(key);
      headers["Content-Encoding"] = "gzip";
      headers["Vary"] = "Accept-Encoding";
    }
    headers["Content-Length"] = body.length;
    res.writeHead(200, headers);
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    sent += body.length;
    res.end(body);
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => {
      const { port: bound } = server.address();
      ok({ server, url: `http://127.0.0.1:${bound}/`, bytesSent: () => sent });
    });
  });
}

module.exports = { start };

if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, "index.html"))) {
    console.error("usage: web-serve.js DIR [PORT]   (DIR holds the built index.html)");
    process.exit(2);
  }
  // A backend named by the environment (scripts/backend prints the lines) is the page's too.
  const env = process.env;
  const backend = env.GORLAX_PARSE_URL
    ? { url: env.GORLAX_PARSE_URL, appId: env.GORLAX_PARSE_APP_ID || "", restKey: env.GORLAX_PARSE_REST_KEY || "" }
    : undefined;
  start(dir, Number(port || 0), { backend }).then(
    ({ url }) => {
      console.log(`Gorlax is served at ${url} (Ctrl+C stops it)`);
    },
    (err) => {
      console.error(`web-serve: ${err.message}`);
      process.exit(1);
    },
  );
}
