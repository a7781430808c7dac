#!/usr/bin/env node
// Shortens the page's script before it is stamped: its local names only. No property or global
// is renamed, so what the page and the script say to each other stays as it is, and no code is
// rewritten (terser's compressor would take 0.8 KB more, not worth code other than the linker's
// running on a phone). A seventh of the script's compressed bytes, some 30 ms of a phone's first
// load on a slow link.
//
//   node app/web/minify.js LINKED_SCRIPT PAGE_SCRIPT
"use strict";
const fs = require("fs");

function terser() {
  try {
    return require("terser");
  } catch (e) {
    // Debian's node-terser, where NODE_PATH does not name the system's modules.
    return require("/usr/share/nodejs/terser");
  }
}

async function main() {
  const [from, file] = process.argv.slice(2);
  if (!from || !file) {
    console.error("usage: minify.js LINKED_SCRIPT PAGE_SCRIPT");
    process.exit(2);
  }
  const source = fs.readFileSync(from, "utf8");
  const out = await terser().minify(source, { ecma: 2020, compress: false, mangle: true });
  if (!out.code) throw new Error("terser gave no code");
  const temp = file + ".tmp";
  fs.writeFileSync(temp, out.code);
  fs.renameSync(temp, file);
}

main().catch((e) => {
  console.error(`minify.js: ${process.argv[2]}: ${e.message || e}`);
  process.exit(1);
});
