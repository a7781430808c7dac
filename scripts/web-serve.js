#!/usr/bin/env node
// Serves the browser build's folder on the loopback address only, the way a web host would:
// compressed (Brotli or gzip, whichever the browser takes; the build's own precompressed
// `.br` and `.gz` copies when they are there and up to date), and with validators, so a
// reload asks "has it changed?" and gets 304 Not Modified instead of the whole file again.
// `scripts/play --web` runs it; the browser tests use start() directly.
//
//   node scripts/web-serve.js DIR [PORT]     (PORT 0 or none: any free port)
"use strict";
const crypto = require("crypto");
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
  ".webmanifest": "application/manifest+json",
};
// Already compressed: sent as they are.
const stored = new Set([".png"]);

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

// The encodings the request accepts, best first: "br", "gzip" or none ("identity").
function acceptedEncodings(header) {
  const q = new Map();
  for (const part of String(header || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    if (!name) continue;
    let weight = 1;
    for (const p of params) {
      const m = /^\s*q\s*=\s*([0-9.]+)\s*$/.exec(p);
      if (m) weight = Number(m[1]);
    }
    q.set(name, weight);
  }
  const allowed = (name) => (q.has(name) ? q.get(name) > 0 : q.has("*") && q.get("*") > 0);
  return ["br", "gzip"].filter(allowed);
}

function compress(encoding, body) {
  if (encoding === "br") {
    return zlib.brotliCompressSync(body, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length },
    });
  }
  return zlib.gzipSync(body, { level: 9 });
}

// Starts serving `dir`; resolves to { server, url, bytesSent(), requests() } once listening.
// With `options.backend` ({ url, appId, restKey }) the page is told to read its backend.json,
// which names that backend, as an operator's page and file would.
function start(dir, port = 0, options = {}) {
  const root = fs.realpathSync(dir);
  // Per file, as last read: its bytes, validators and compressed copies; read again when the
  // file's size or modification time changes.
  const files = new Map();
  let sent = 0;
  let requests = 0;

  function entry(file, stat) {
    const stamp = `${stat.mtimeMs}:${stat.size}`;
    let e = files.get(file);
    if (!e || e.stamp !== stamp) {
      let body = fs.readFileSync(file);
      // The page told to read its backend settings: its precompressed copies are not this page.
      const told = Boolean(options.backend) && path.basename(file) === "index.html";
      if (told) {
        body = Buffer.from(body.toString("utf8").replace("</head>",
          '<meta name="backend-settings" content="backend.json">\n</head>'));
      }
      const digest = crypto.createHash("sha256").update(body).digest("base64url").slice(0, 27);
      e = { stamp, body, digest, told, lastModified: new Date(Math.floor(stat.mtimeMs / 1000) * 1000), encoded: new Map() };
      files.set(file, e);
    }
    return e;
  }

  // The body in `encoding`: the build's precompressed copy beside the file when it is as new
  // as the file, else compressed here once.
  function encoded(file, stat, e, encoding) {
    if (!e.encoded.has(encoding)) {
      const side = file + (encoding === "br" ? ".br" : ".gz");
      let body = null;
      if (!e.told) {
        try {
          const s = fs.statSync(side);
          if (s.isFile() && s.mtimeMs >= stat.mtimeMs) body = fs.readFileSync(side);
        } catch {}
      }
      e.encoded.set(encoding, body || compress(encoding, e.body));
    }
    return e.encoded.get(encoding);
  }

  const server = http.createServer((req, res) => {
    requests++;
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    if (options.backend && (req.url || "").split("?")[0] === "/backend.json") {
      const settings = Buffer.from(JSON.stringify(options.backend));
      res.writeHead(200, { "Content-Type": types[".json"], "Cache-Control": "no-store",
        "Content-Length": settings.length, "X-Content-Type-Options": "nosniff" });
      res.end(req.method === "HEAD" ? undefined : settings);
      return;
    }
    const file = resolve(root, req.url || "/");
    if (!file) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    let stat, e;
    try {
      stat = fs.statSync(file);
      e = entry(file, stat);
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const ext = path.extname(file);
    const encoding = stored.has(ext) ? null : acceptedEncodings(req.headers["accept-encoding"])[0] || null;
    // One validator per representation: the Brotli and gzip bodies are different bytes.
    const etag = `"${e.digest}${encoding ? "-" + encoding : ""}"`;
    const headers = {
      "Content-Type": types[ext] || "application/octet-stream",
      // Kept, but asked about again before each use: a new build is seen at once.
      "Cache-Control": "no-cache",
      ETag: etag,
      "Last-Modified": e.lastModified.toUTCString(),
      "X-Content-Type-Options": "nosniff",
    };
    if (!stored.has(ext)) headers.Vary = "Accept-Encoding";

    const inm = req.headers["if-none-match"];
    const ims = req.headers["if-modified-since"];
    const fresh = inm !== undefined
      ? inm.split(",").some((t) => t.trim().replace(/^W\//, "") === etag || t.trim() === "*")
      : ims !== undefined && !Number.isNaN(Date.parse(ims)) && e.lastModified.getTime() <= Date.parse(ims);
    if (fresh) {
      res.writeHead(304, headers).end();
      return;
    }

    const body = encoding ? encoded(file, stat, e, encoding) : e.body;
    if (encoding) headers["Content-Encoding"] = encoding;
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
      ok({ server, url: `http://127.0.0.1:${bound}/`, bytesSent: () => sent, requests: () => requests });
    });
  });
}

module.exports = { start, acceptedEncodings };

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
