// Debian's Chromium, as the browser tests start it: found on PATH (never downloaded), headless,
// rendering WebGL in software, quiet on the network, in a fresh profile.
"use strict";
const fs = require("fs");
const path = require("path");
const { chromium } = require("playwright-core");

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH || "").split(":")) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (scripts/web-deps --browser installs it)");
}

function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox cannot run as root; anyone else keeps it.
    chromiumSandbox: process.getuid() !== 0,
    args: [
      "--enable-unsafe-swiftshader",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      // Containers often have a small /dev/shm, which Chromium would otherwise fill and crash on.
      "--disable-dev-shm-usage",
    ],
  });
}

module.exports = { findChromium, launch };
