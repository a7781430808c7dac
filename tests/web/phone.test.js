// The page as a phone plays it: Debian's Chromium, driven by playwright-core, with a 390 x 844
// touch screen at three device pixels to the CSS pixel. The app installs and plays offline, a
// new version comes whole, a browser without storage or with a broken download still shows the
// game or says what went wrong in words, a change of density redraws at once, and one whole
// game is played by touch, from the first tap to the game over and the restart.
//
//   node tests/web/phone.test.js WEB_DIR
"use strict";
const assert = require("assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launch, launchPersistent } = require("./chromium");
const png = require("./png");
const { start } = require("../../scripts/web-serve");
const { stamp } = require("../../app/web/stamp");

const [webDir] = process.argv.slice(2);
if (!webDir) {
  console.error("usage: phone.test.js WEB_DIR");
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-phone-"));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const STORAGE_NOTICE = "Statistics cannot be kept in this browser.";

const state = (page) => page.evaluate(() => window.gorlax && window.gorlax.state());
const has = (s, kind) => s.entities.some((e) => e.kind === kind);

async function waitFor(page, what, test, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < until) {
    last = await state(page).catch(() => null);
    if (last && test(last)) return last;
    await page.waitForTimeout(50);
  }
  const message = await page.evaluate(() => window.gorlaxPage && gorlaxPage.message()).catch(() => null);
  const g = last ? JSON.stringify({ frame: last.frame, scene: last.scene }) : "no state";
  throw new Error(`timed out waiting for ${what}; last: ${g}; message: ${message}`);
}

// The page's own words: its message over the game and its notes.
const words = (page) => page.evaluate(() => ({ message: gorlaxPage.message(), notices: gorlaxPage.notices() }));

async function tapCanvas(page, fx = 0.5, fy = 0.5) {
  const box = await page.locator("#canvas").boundingBox();
  await page.touchscreen.tap(box.x + box.width * fx, box.y + box.height * fy);
}

// Console lines the page writes. Chromium's own reports about its software GL are not the
// page's, nor is Playwright's note that it blocked the service worker.
function watchConsole(page) {
  const lines = [];
  page.on("console", (m) => {
    if (!/^\[\.WebGL-|^Service Worker registration blocked by Playwright/.test(m.text())) {
      lines.push(`${m.type()}: ${m.text()}`);
    }
  });
  page.on("pageerror", (e) => lines.push(`pageerror: ${e}`));
  return lines;
}

const results = [];
async function check(name, fn) {
  const t0 = Date.now();
  try {
    await fn();
    results.push(true);
    console.log(`ok   ${name} (${Date.now() - t0} ms)`);
  } catch (err) {
    results.push(false);
    console.log(`FAIL ${name}: ${err.stack || err}`);
  }
}

// A copy of the built page whose script differs by one comment, stamped as a version of its own.
function otherVersion(dir) {
  const copy = path.join(work, "v2");
  fs.cpSync(dir, copy, { recursive: true });
  for (const f of fs.readdirSync(copy)) if (/\.(br|gz)$/.test(f)) fs.rmSync(path.join(copy, f));
  fs.appendFileSync(path.join(copy, "gorlax.js"), "\n// the next version\n");
  stamp(path.join(__dirname, "../../app/web"), copy);
  for (const f of fs.readdirSync(copy)) if (/\.(br|gz)$/.test(f)) fs.rmSync(path.join(copy, f));
  return copy;
}
// Asks the browser to look for a new version now, from a second page of the site that is not
// the game: headless Chromium puts off a check asked for by a page that draws every frame, by
// about a minute. Resolves once the new worker, if any, has failed its check or is waiting.
async function updateCheck(context, origin) {
  const other = await context.newPage();
  try {
    await other.goto(`${origin}manifest.webmanifest`);
    return await other.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update().catch(() => {});
      for (let i = 0; i < 300 && r.installing; i++) await new Promise((ok) => setTimeout(ok, 100));
      return { waiting: !!r.waiting, installing: !!r.installing };
    });
  } finally {
    await other.close();
  }
}
const versionOf = (dir) => /"version":"([0-9a-f]+)"/.exec(fs.readFileSync(path.join(dir, "index.html"), "utf8"))[1];

(async () => {
  const served = await start(webDir);
  const url = `${served.url}?seed=7`;

  // ---- installed, offline, updated: a browser with a profile of its own ----------------------
  {
    // Served from a folder of its own, which the update below rewrites.
    const site = path.join(work, "site");
    fs.cpSync(webDir, site, { recursive: true });
    const siteServer = await start(site);
    const siteUrl = `${siteServer.url}?seed=7`;
    const context = await launchPersistent(path.join(work, "profile"), PHONE);
    const page = context.pages()[0] || (await context.newPage());
    const consoleLines = watchConsole(page);
    const cdp = await context.newCDPSession(page);
    try {
      await check("installable: Chromium finds the manifest and the service worker it asks for", async () => {
        await page.goto(siteUrl);
        await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 30000 });
        const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
        assert.deepEqual(installabilityErrors, []);
        const { url: murl, errors, data } = await cdp.send("Page.getAppManifest");
        assert.deepEqual(errors, [], `manifest errors at ${murl}`);
        const m = JSON.parse(data);
        assert.equal(m.name, "Gorlax");
        assert.equal(m.short_name, "Gorlax");
        assert.equal(m.orientation, "portrait");
        assert.ok(["standalone", "fullscreen"].includes(m.display), m.display);
        const theme = await page.evaluate(() => document.querySelector('meta[name="theme-color"]').content);
        assert.equal(m.theme_color, theme);
        // The game's own icon art: 192 and 512 px, and the maskable one opaque to its corners.
        const sizes = {};
        for (const icon of m.icons) {
          const bytes = Buffer.from(await page.evaluate(async (src) => {
            const r = await fetch(src);
            return Array.from(new Uint8Array(await r.arrayBuffer()));
          }, icon.src));
          const img = png.decode(bytes);
          assert.equal(`${img.width}x${img.height}`, icon.sizes, icon.src);
          assert.ok(png.spread(img) > 20, `${icon.src} is blank`);
          if (icon.purpose === "maskable") assert.equal(img.rgba[3], 255, "the maskable icon's corner is see-through");
          else assert.equal(img.rgba[3], 0, `${icon.src} has no rounded corner`);
          sizes[`${icon.purpose} ${icon.sizes}`] = true;
        }
        assert.deepEqual(Object.keys(sizes).sort(), ["any 192x192", "any 512x512", "maskable 512x512"]);
        await waitFor(page, "the title", (s) => s.scene === "R_Level_1", 60000);
      });

      await check("offline, a reload plays from what the service worker kept", async () => {
        await context.setOffline(true);
        try {
          await page.reload();
          await waitFor(page, "the title offline", (s) => s.scene === "R_Level_1", 60000);
          assert.deepEqual(await words(page), { message: null, notices: [] });
          await page.waitForTimeout(500);
          await tapCanvas(page);
          await waitFor(page, "the run to start offline", (s) => s.globals.Tap_To_Start >= 1, 5000);
          // The font came from the kept copy too: the game's text is drawn with it.
          assert.ok(await page.evaluate(() => Module.FS.analyzePath("/assets/fonts/default.otf").exists));
        } finally {
          await context.setOffline(false);
        }
      });

      await check("a new version is kept only whole, and taken when the player asks", async () => {
        const v1 = versionOf(site);
        const next = otherVersion(webDir);
        const v2 = versionOf(next);
        assert.notEqual(v1, v2);
        const kept = () => page.evaluate(() => caches.keys());
        // Half-way through an update the server has the new page and worker but the old script:
        // the new worker fails its check and the old version plays on, whole.
        for (const f of ["index.html", "sw.js"]) fs.copyFileSync(path.join(next, f), path.join(site, f));
        const half = await updateCheck(context, siteServer.url);
        assert.deepEqual(half, { waiting: false, installing: false });
        assert.deepEqual(await kept(), [`gorlax-${v1}`]);
        await page.reload();
        await waitFor(page, "the old version to play", (s) => s.frame > 10, 60000);
        assert.equal(await page.evaluate(() => gorlaxPage.version), v1);
        // The rest of the update arrives: the new version is fetched whole, waits, and is offered.
        for (const f of fs.readdirSync(next)) fs.copyFileSync(path.join(next, f), path.join(site, f));
        assert.deepEqual(await updateCheck(context, siteServer.url), { waiting: true, installing: false });
        await page.waitForFunction(() => gorlaxPage.notices().includes("A new version of Gorlax is ready."), null,
          { timeout: 30000 });
        assert.equal(await page.evaluate(() => gorlaxPage.version), v1, "the new version came before it was asked for");
        await Promise.all([page.waitForNavigation({ timeout: 30000 }), page.locator("#notices button").tap()]);
        await waitFor(page, "the new version to play", (s) => s.frame > 10, 60000);
        assert.equal(await page.evaluate(() => gorlaxPage.version), v2);
        assert.deepEqual(await kept(), [`gorlax-${v2}`]);
        const script = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0]))
          .match("gorlax.js")).text());
        assert.ok(script.endsWith("// the next version\n"), "the kept script is not the new version's");
      });

      await check("the page writes nothing to the console in normal play", async () => {
        assert.deepEqual(consoleLines, []);
      });
    } finally {
      await context.close();
      siteServer.server.close();
    }
  }

  const browser = await launch();
  // A phone without the service worker: every load comes from the server, as a first visit does.
  const fresh = () => browser.newContext({ ...PHONE, serviceWorkers: "block" });
  try {
    // ---- a browser that keeps nothing --------------------------------------------------------
    const storage = [
      ["no IndexedDB at all", () => { delete window.indexedDB; Object.defineProperty(window, "indexedDB", { value: undefined }); }],
      ["IndexedDB is null", () => { Object.defineProperty(window, "indexedDB", { value: null }); }],
      ["IndexedDB refused with a SecurityError", () => {
        Object.defineProperty(window, "indexedDB", { get() { throw new DOMException("refused", "SecurityError"); } });
      }],
      ["open() fails later", () => {
        IDBFactory.prototype.open = function () {
          const req = {};
          setTimeout(() => {
            req.error = new DOMException("broken", "UnknownError");
            if (req.onerror) req.onerror({ preventDefault() {} });
          }, 30);
          return req;
        };
      }],
      ["open() never answers", () => {
        IDBFactory.prototype.open = function () { return {}; };
      }],
      ["writes refused: QuotaExceededError", () => {
        IDBObjectStore.prototype.put = function () { throw new DOMException("full", "QuotaExceededError"); };
      }],
    ];
    for (const [name, breakIt] of storage) {
      await check(`${name}: the game plays and says statistics cannot be kept`, async () => {
        const context = await fresh();
        try {
          const page = await context.newPage();
          await page.addInitScript(breakIt);
          await page.goto(url);
          await waitFor(page, "the intro to play", (s) => s.frame > 30, 30000);
          await page.waitForFunction((n) => gorlaxPage.notices().includes(n), STORAGE_NOTICE, { timeout: 10000 });
          assert.equal((await words(page)).message, null);
        } finally {
          await context.close();
        }
      });
    }

    // ---- downloads that fail, and files of another version ------------------------------------
    const downloads = [
      ["gorlax.js", (route) => route.abort("connectionreset")],
      ["gorlax.wasm", (route) => route.fulfill({ status: 503, body: "busy" })],
      ["gorlax.data", (route) => route.abort("internetdisconnected")],
      ["font.otf", (route) => route.fulfill({ status: 404, body: "not found" })],
    ];
    for (const [file, failIt] of downloads) {
      await check(`a failed download of ${file} says so, and its button fetches it again`, async () => {
        const context = await fresh();
        try {
          const page = await context.newPage();
          let failing = true;
          await page.route(`**/${file}`, (route) => (failing ? failIt(route) : route.continue()));
          await page.goto(url);
          await page.waitForFunction(() => gorlaxPage.message(), null, { timeout: 30000 });
          const said = (await words(page)).message;
          assert.ok(said.includes(file), `the message does not name ${file}: ${said}`);
          assert.match(said, /could not download|could not be downloaded/);
          failing = false;
          await page.getByRole("button", { name: "Try again" }).tap();
          await waitFor(page, "the game after the retry", (s) => s.frame > 30, 30000);
          await page.waitForFunction(() => Module.FS.analyzePath("/assets/fonts/default.otf").exists, null,
            { timeout: 10000 });
          assert.equal((await words(page)).message, null);
        } finally {
          await context.close();
        }
      });
    }

    await check("a wasm of another version reloads the page whole, and says so if that does not mend it", async () => {
      const context = await fresh();
      try {
        const page = await context.newPage();
        let wrong = 1;
        await page.route("**/gorlax.wasm", async (route) => {
          if (wrong-- <= 0) return route.continue();
          const response = await route.fetch();
          const body = await response.body();
          body[body.length - 1] ^= 1;
          return route.fulfill({ response, body });
        });
        let loads = 0;
        page.on("load", () => loads++);
        await page.goto(url);
        await waitFor(page, "the game after the reload", (s) => s.frame > 30, 30000);
        assert.equal(loads, 2, "the page was not reloaded once");
        assert.equal((await words(page)).message, null);
        // Still wrong after the reload: the player is told, in words.
        wrong = 1000;
        await page.evaluate(() => sessionStorage.setItem(`gorlax-mended-${gorlaxPage.version}`, "1"));
        await page.reload();
        await page.waitForFunction(() => gorlaxPage.message(), null, { timeout: 30000 });
        assert.match((await words(page)).message, /files come from different versions/);
      } finally {
        await context.close();
      }
    });

    // A browser that cannot run the game at all is told so, in words.
    const unable = [
      ["no WebAssembly", () => { delete window.WebAssembly; }, /cannot run Gorlax: it has no WebAssembly/],
      ["no WebGL", () => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return /webgl/.test(type) ? null : real.call(this, type, ...rest);
        };
      }, /cannot show the game: it offers no WebGL/],
    ];
    for (const [name, breakIt, want] of unable) {
      await check(`${name}: the page says the game cannot run here`, async () => {
        const context = await fresh();
        try {
          const page = await context.newPage();
          await page.addInitScript(breakIt);
          await page.goto(url);
          await page.waitForFunction(() => gorlaxPage.message(), null, { timeout: 30000 });
          assert.match((await words(page)).message, want);
          assert.equal(await page.locator("#status").textContent(), "", "Loading… is still shown");
        } finally {
          await context.close();
        }
      });
    }

    // ---- the screen ---------------------------------------------------------------------------
    await check("a change of pixel density alone redraws at the new density at once", async () => {
      const context = await fresh();
      try {
        const page = await context.newPage();
        await page.goto(url);
        await waitFor(page, "the intro", (s) => s.frame > 30, 30000);
        const cdp = await context.newCDPSession(page);
        for (const ratio of [2, 1.5, 3]) {
          await cdp.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: ratio, mobile: true });
          const frames = await page.evaluate(() => gorlax.framesDrawn);
          await page.waitForFunction((r) => {
            const c = document.getElementById("canvas"), w = c.getBoundingClientRect().width;
            return Math.abs(c.width - Math.round(w * r)) <= 1;
          }, ratio, { timeout: 2000 });
          // At once: within the next few frames drawn, not at the next resize.
          assert.ok((await page.evaluate(() => gorlax.framesDrawn)) - frames <= 5, "the density changed late");
          assert.ok(png.spread(png.decode(await page.locator("#canvas").screenshot())) > 5, "nothing drawn");
        }
      } finally {
        await context.close();
      }
    });

    await check("the page keeps clear of the notch, the rounded corners and the home bar", async () => {
      const context = await fresh();
      try {
        const page = await context.newPage();
        const cdp = await context.newCDPSession(page);
        const insets = { top: 47, topMax: 47, bottom: 34, bottomMax: 34, left: 0, leftMax: 0, right: 0, rightMax: 0 };
        await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets });
        await page.goto(url);
        await waitFor(page, "the intro", (s) => s.frame > 10, 30000);
        // A note too, to see where notes go.
        await page.evaluate(() => Module.webPage.notice("test", "A note."));
        const r = await page.evaluate(() => {
          const c = document.getElementById("canvas").getBoundingClientRect();
          const n = document.querySelector("#notices p").getBoundingClientRect();
          return { top: c.top, bottom: c.bottom, left: c.left, right: c.right, noteBottom: n.bottom, h: innerHeight, w: innerWidth };
        });
        assert.ok(r.top >= insets.top, `the canvas starts at ${r.top}, under the notch`);
        assert.ok(r.bottom <= r.h - insets.bottom, `the canvas ends at ${r.bottom}, over the home bar`);
        assert.ok(r.noteBottom <= r.h - insets.bottom, `a note sits over the home bar (${r.noteBottom})`);
        assert.ok(r.left >= 0 && r.right <= r.w);
      } finally {
        await context.close();
      }
    });

    // ---- one whole game by touch --------------------------------------------------------------
    await check("one whole game by touch: start, tips, a game over, the restart; the screen kept awake meanwhile", async () => {
      const context = await fresh();
      try {
        const page = await context.newPage();
        const consoleLines = watchConsole(page);
        await page.goto(url);
        await waitFor(page, "the title", (s) => s.scene === "R_Level_1" && s.frame > 300, 60000);
        assert.equal(await page.evaluate(() => gorlaxPage.wakeLock()), "released");
        await tapCanvas(page);
        let s = await waitFor(page, "the run to start", (s) => s.globals.Tap_To_Start >= 1, 5000);
        for (let i = 0; i < 6 && has(s, "O_Tips"); i++) {
          await page.waitForTimeout(700);
          await tapCanvas(page);
          await page.waitForTimeout(100);
          s = await state(page);
        }
        assert.ok(!has(s, "O_Tips"), "the tips stay after six taps");
        assert.equal(await page.evaluate(() => gorlax.audio()), "running");
        assert.equal(await page.evaluate(() => gorlax.audioNode()), "AudioWorklet");
        // Where the browser allows it the screen stays awake through the run (headless Chromium
        // grants the lock; a browser that refuses it is told "refused").
        await page.waitForFunction(() => gorlaxPage.wakeLock() !== "released", null, { timeout: 5000 });
        assert.equal(await page.evaluate(() => gorlaxPage.wakeLock()), "held");
        // No more taps: the first enemy that comes ends the run.
        s = await waitFor(page, "the game over", (s) => has(s, "O_Game_Over"), 60000);
        await page.waitForFunction(() => gorlaxPage.wakeLock() === "released", null, { timeout: 5000 });
        await waitFor(page, "the restart button", (s) => s.entities.filter((e) => e.kind === "O_Game_Over_UI").length >= 7, 10000);
        await page.waitForTimeout(1500);
        await tapCanvas(page, 0.5, 0.8);
        await waitFor(page, "a new game after the restart", (s) => !has(s, "O_Game_Over") && s.globals.Tap_To_Start === 0, 10000);
        assert.deepEqual(consoleLines, []);
      } finally {
        await context.close();
      }
    });
  } finally {
    await browser.close();
    served.server.close();
  }

  const failed = results.filter((ok) => !ok).length;
  console.log(`${results.length - failed} of ${results.length} phone checks passed`);
  if (failed === 0) fs.rmSync(work, { recursive: true, force: true });
  else console.log(`files kept in ${work}`);
  process.exit(failed ? 1 : 0);
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
