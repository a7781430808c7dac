// The installed app's window, as docs/screens/browser_app.png shows it: Chromium in a virtual X
// display installs the page as an app (its own manifest and service worker), opens it as the
// player's launcher would, and the window, frame and all, is written as a PNG.
//
//   node tests/web/app_screenshot.js WEB_DIR OUT.png     (after scripts/web-build --browser)
//
// Needs Xvfb, openbox and xwd (scripts/setup installs them).
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { launchPersistent } = require("./chromium");
const { start } = require("../../scripts/web-serve");

const [webDir, out] = process.argv.slice(2);
if (!webDir || !out) {
  console.error("usage: app_screenshot.js WEB_DIR OUT.png");
  process.exit(2);
}

// An X display of our own, on the first free number from 90.
function display() {
  for (let n = 90; n < 200; n++) {
    if (!fs.existsSync(`/tmp/.X${n}-lock`) && !fs.existsSync(`/tmp/.X11-unix/X${n}`)) return `:${n}`;
  }
  throw new Error("no free X display number");
}

// An XWD dump (ZPixmap, 24 or 32 bits a pixel, either byte order) as an RGB PNG.
function xwdToPng(xwd) {
  const be = xwd.readUInt32BE(4) === 7; // the file format version tells the byte order
  const u32 = (i) => (be ? xwd.readUInt32BE(i * 4) : xwd.readUInt32LE(i * 4));
  const headerSize = u32(0), width = u32(4), height = u32(5), byteOrder = u32(7);
  const bpp = u32(11), bpl = u32(12), ncolors = u32(19);
  const red = u32(14), green = u32(15), blue = u32(16);
  if (bpp !== 32 && bpp !== 24) throw new Error(`unsupported XWD: ${bpp} bits a pixel`);
  const data = headerSize + ncolors * 12;
  const shift = (mask) => Math.log2(mask & -mask);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 3 + 1)] = 0;
    for (let x = 0; x < width; x++) {
      const at = data + y * bpl + x * (bpp / 8);
      const v = bpp === 32
        ? (byteOrder ? xwd.readUInt32BE(at) : xwd.readUInt32LE(at))
        : (byteOrder ? xwd.readUIntBE(at, 3) : xwd.readUIntLE(at, 3));
      const o = y * (width * 3 + 1) + 1 + x * 3;
      raw[o] = (v & red) >>> shift(red);
      raw[o + 1] = (v & green) >>> shift(green);
      raw[o + 2] = (v & blue) >>> shift(blue);
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

(async () => {
  const dpy = display();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-app-shot-"));
  const x = spawn("Xvfb", [dpy, "-screen", "0", "900x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
  const env = { ...process.env, DISPLAY: dpy };
  let wm = null, context = null, served = null;
  try {
    for (let i = 0; i < 50 && !fs.existsSync(`/tmp/.X11-unix/X${dpy.slice(1)}`); i++) {
      await new Promise((ok) => setTimeout(ok, 100));
    }
    wm = spawn("openbox", [], { env, stdio: "ignore" });
    served = await start(webDir);
    context = await launchPersistent(path.join(work, "profile"), { headless: false, viewport: null, env });
    const page = context.pages()[0] || (await context.newPage());
    await page.goto(served.url);
    await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 60000 });
    const cdp = await context.newCDPSession(page);
    const manifestId = served.url;
    await cdp.send("PWA.install", { manifestId, installUrlOrBundleUrl: served.url });
    // Opened in a window of its own, as the manifest asks, not in a browser tab.
    await cdp.send("PWA.changeAppUserSettings", { manifestId, displayMode: "standalone" });
    const opened = context.waitForEvent("page");
    const { targetId } = await cdp.send("PWA.launch", { manifestId });
    const app = await opened;
    // The browser's own window out of the way; the app's at a phone's shape.
    const { windowId: browserWindow } = await cdp.send("Browser.getWindowForTarget");
    await cdp.send("Browser.setWindowBounds", { windowId: browserWindow, bounds: { windowState: "minimized" } });
    const { windowId } = await cdp.send("Browser.getWindowForTarget", { targetId });
    await cdp.send("Browser.setWindowBounds", { windowId, bounds: { left: 40, top: 40, width: 432, height: 860 } });
    // The title, while its "Tap To Start" is on (it blinks, twenty frames a beat).
    await app.waitForFunction(() => {
      const s = window.gorlax && window.gorlax.state();
      return s && s.scene === "R_Level_1" && s.frame > 420 && s.frame % 20 >= 13 && s.frame % 20 <= 16;
    }, null, { timeout: 60000, polling: 10 });
    const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Gorlax$"], { env }).toString().trim().split("\n")[0];
    const dump = execFileSync("xwd", ["-silent", "-frame", "-id", id], { env, maxBuffer: 1 << 26 });
    fs.writeFileSync(out, xwdToPng(dump));
  } finally {
    if (context) await context.close();
    if (served) served.server.close();
    if (wm) wm.kill();
    x.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
