#!/usr/bin/env node
// The last step of the page's build: the page and its service worker learn the exact files of
// this build, so that neither ever takes a file of another version.
//
//   node app/web/stamp.js SOURCE_DIR PAGE_DIR
//
// Reads the built files in PAGE_DIR (gorlax.js, gorlax.wasm, gorlax.data, font.otf, the icons)
// and the templates in SOURCE_DIR (index.html, loader.js, sw.js, manifest.webmanifest); writes
// PAGE_DIR/index.html with the loader and the files' sizes and SHA-256 digests, PAGE_DIR/sw.js
// with the same for every file it keeps (the page too), the manifest, and a Brotli and a gzip
// copy of every file that compresses, for a server that sends them as they are
// (scripts/web-serve.js does).
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

// What the page downloads, and what else the service worker keeps with it for offline play.
const PAGE_FILES = ["gorlax.js", "gorlax.wasm", "gorlax.data", "font.otf"];
const KEPT_FILES = ["manifest.webmanifest", "icon-192.png", "icon-512.png", "icon-maskable-512.png"];
const COMPRESSED = /\.(html|js|wasm|data|otf|webmanifest)$/;

function facts(dir, name) {
  const bytes = fs.readFileSync(path.join(dir, name));
  return { size: bytes.length, sha256: crypto.createHash("sha256").update(bytes).digest("base64").replace(/=+$/, "") };
}

// The loader without its comment lines and indentation: it is on the way to the first frame,
// and its comments are for the source.
function compact(js) {
  return js.split("\n").map((l) => l.trim()).filter((l) => l && !l.startsWith("//")).join("\n") + "\n";
}

// Written beside and renamed over, so a server never sends half a file.
function write(file, data) {
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, data);
  fs.renameSync(tmp, file);
}

function stamp(source, page) {
  const read = (name) => fs.readFileSync(path.join(source, name), "utf8");
  write(path.join(page, "manifest.webmanifest"), read("manifest.webmanifest"));

  const files = {};
  for (const name of [...PAGE_FILES, ...KEPT_FILES]) files[name] = facts(page, name);
  const template = read("index.html");
  const loader = read("loader.js");
  const version = crypto.createHash("sha256").update(JSON.stringify(files)).update(template).update(loader)
    .update(read("sw.js")).digest("hex").slice(0, 16);

  const pageFacts = { version, files: {} };
  for (const name of PAGE_FILES) pageFacts.files[name] = files[name];
  const marker = "<!-- gorlax:loader -->";
  if (!template.includes(marker)) throw new Error(`index.html has no ${marker}`);
  const html = template.replace(marker, () =>
    `<script>\nvar GORLAX_BUILD = ${JSON.stringify(pageFacts)};\n${compact(loader)}</script>`);
  write(path.join(page, "index.html"), html);

  files["index.html"] = facts(page, "index.html");
  write(path.join(page, "sw.js"), `var GORLAX_BUILD = ${JSON.stringify({ version, files })};\n${read("sw.js")}`);

  for (const name of [...Object.keys(files), "sw.js"]) {
    if (!COMPRESSED.test(name)) continue;
    const body = fs.readFileSync(path.join(page, name));
    write(path.join(page, name + ".br"), zlib.brotliCompressSync(body, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length },
    }));
    write(path.join(page, name + ".gz"), zlib.gzipSync(body, { level: 9 }));
  }
  return version;
}

module.exports = { stamp, PAGE_FILES, KEPT_FILES };

if (require.main === module) {
  const [source, page] = process.argv.slice(2);
  if (!source || !page) {
    console.error("usage: stamp.js SOURCE_DIR PAGE_DIR");
    process.exit(2);
  }
  try {
    stamp(source, page);
  } catch (err) {
    console.error(`stamp.js: ${err.message}`);
    process.exit(1);
  }
}
