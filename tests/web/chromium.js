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

const options = () => ({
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

function launch() {
  return chromium.launch(options());
}

// A browser with a profile of its own in `dir`, as a player's is: Chromium offers to install
// apps only there, never in the throwaway contexts launch() gives.
function launchPersistent(dir, contextOptions = {}) {
  return chromium.launchPersistentContext(dir, { ...options(), ...contextOptions });
}

// The CPU time (user and system, in seconds) that the browser's processes of `type` have used
// (the value of their --type= flag: "gpu-process", "renderer"; "browser" for the main one).
function processCpuSeconds(rootPid, type) {
  const tick = 100; // USER_HZ on Linux
  const children = new Map();
  const info = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ppid = Number(fields[1]);
      const cpu = (Number(fields[11]) + Number(fields[12])) / tick;
      const cmd = fs.readFileSync(`/proc/${name}/cmdline`, "utf8");
      const m = /--type=([a-z-]+)/.exec(cmd);
      info.set(Number(name), { cpu, type: m ? m[1] : "browser" });
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  let total = 0;
  const walk = (pid) => {
    const i = info.get(pid);
    if (i && i.type === type) total += i.cpu;
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(rootPid);
  return total;
}

module.exports = { findChromium, launch, launchPersistent, processCpuSeconds };
