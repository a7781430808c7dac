// The local web server as a browser meets it: the encodings it offers, revalidation answered
// with 304 Not Modified, a changed file sent again, and nothing served from outside its folder.
//
//   node tests/web/web_serve.test.js
"use strict";
const assert = require("assert/strict");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { start, acceptedEncodings } = require("../../scripts/web-serve");

function get(url, headers = {}) {
  return new Promise((ok, fail) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on("data", (c) => parts.push(c));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on("error", fail);
  });
}

function decoded(r) {
  const enc = r.headers["content-encoding"];
  if (enc === "br") return zlib.brotliDecompressSync(r.body);
  if (enc === "gzip") return zlib.gunzipSync(r.body);
  return r.body;
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (err) {
    results.push(false);
    console.log(`FAIL ${name}: ${err.stack || err}`);
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-serve-"));
  const script = Buffer.from("var x = 1;\n".repeat(500));
  fs.writeFileSync(path.join(dir, "index.html"), "<!doctype html><p>hello</p>\n");
  fs.writeFileSync(path.join(dir, "gorlax.js"), script);
  fs.writeFileSync(path.join(dir, "icon.png"), Buffer.from([137, 80, 78, 71, 1, 2, 3]));
  fs.writeFileSync(path.join(os.tmpdir(), "gorlax-serve-outside.txt"), "secret\n");
  const served = await start(dir);
  try {
    await check("the encodings a request accepts, best first", () => {
      const table = [
        ["gzip, deflate, br, zstd", ["br", "gzip"]],
        ["gzip", ["gzip"]],
        ["br;q=0, gzip;q=0.5", ["gzip"]],
        ["*", ["br", "gzip"]],
        ["*, br;q=0", ["gzip"]],
        ["identity", []],
        ["", []],
      ];
      for (const [header, want] of table) assert.deepEqual(acceptedEncodings(header), want, header);
    });

    await check("each encoding is the file's own bytes, with its own validator", async () => {
      const seen = new Set();
      for (const accept of ["br", "gzip", ""]) {
        const r = await get(served.url + "gorlax.js", { "Accept-Encoding": accept });
        assert.equal(r.status, 200);
        assert.equal(r.headers["content-encoding"], accept || undefined);
        assert.deepEqual(decoded(r), script);
        assert.match(r.headers.etag, /^"[^"]+"$/);
        assert.ok(r.headers["last-modified"]);
        assert.equal(r.headers["cache-control"], "no-cache");
        seen.add(r.headers.etag);
      }
      assert.equal(seen.size, 3, "the three representations share a validator");
      const png = await get(served.url + "icon.png", { "Accept-Encoding": "br, gzip" });
      assert.equal(png.headers["content-encoding"], undefined, "a PNG is compressed again");
    });

    await check("a revalidation of an unchanged file is answered 304, a changed one in full", async () => {
      const first = await get(served.url + "gorlax.js", { "Accept-Encoding": "br" });
      const again = await get(served.url + "gorlax.js", { "Accept-Encoding": "br", "If-None-Match": first.headers.etag });
      assert.equal(again.status, 304);
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, first.headers.etag);
      const since = await get(served.url + "gorlax.js", { "If-Modified-Since": first.headers["last-modified"] });
      assert.equal(since.status, 304);
      // Another encoding's validator does not stand for this one.
      const other = await get(served.url + "gorlax.js", { "Accept-Encoding": "gzip", "If-None-Match": first.headers.etag });
      assert.equal(other.status, 200);

      const changed = Buffer.from("var y = 2;\n");
      fs.writeFileSync(path.join(dir, "gorlax.js"), changed);
      fs.utimesSync(path.join(dir, "gorlax.js"), new Date(), new Date(Date.now() + 5000));
      const fresh = await get(served.url + "gorlax.js", { "Accept-Encoding": "br", "If-None-Match": first.headers.etag });
      assert.equal(fresh.status, 200);
      assert.deepEqual(decoded(fresh), changed);
      assert.notEqual(fresh.headers.etag, first.headers.etag);
    });

    await check("a precompressed copy is taken only while it is as new as its file", async () => {
      const file = path.join(dir, "gorlax.js");
      const body = Buffer.from("var z = 3;\n".repeat(100));
      fs.writeFileSync(file, body);
      const past = new Date(Date.now() - 60000);
      fs.utimesSync(file, past, past);
      fs.writeFileSync(file + ".br", zlib.brotliCompressSync(body));
      const r = await get(served.url + "gorlax.js", { "Accept-Encoding": "br" });
      assert.deepEqual(decoded(r), body);
      // The file is rebuilt, the copy left behind: the copy must not be sent.
      const newer = Buffer.from("var z = 4;\n");
      fs.writeFileSync(file, newer);
      fs.utimesSync(file + ".br", past, past);
      const r2 = await get(served.url + "gorlax.js", { "Accept-Encoding": "br" });
      assert.deepEqual(decoded(r2), newer);
    });

    await check("nothing outside the folder, nothing but plain files", async () => {
      for (const p of ["../gorlax-serve-outside.txt", "%2e%2e/gorlax-serve-outside.txt", "..%2fgorlax-serve-outside.txt",
        "/%00", "missing.js", "%E0%A4%A"]) {
        const r = await get(served.url + p);
        assert.equal(r.status, 404, p);
      }
      const post = await new Promise((ok) => {
        const req = http.request(served.url, { method: "POST" }, (res) => ok(res.statusCode));
        req.end();
      });
      assert.equal(post, 405);
    });
  } finally {
    served.server.close();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(path.join(os.tmpdir(), "gorlax-serve-outside.txt"), { force: true });
  }
  const failed = results.filter((ok) => !ok).length;
  console.log(`${results.length - failed} of ${results.length} server checks passed`);
  process.exit(failed ? 1 : 0);
})();
