// The browser build in a real browser: Debian's Chromium, driven by playwright-core.
//
//   node tests/web/browser.test.js WEB_DIR NATIVE_GORLAX
//
// WEB_DIR is the built page's folder, NATIVE_GORLAX the desktop build's binary, which renders
// the reference pictures the page's canvas is compared with. Writes measurements to
// WEB_DIR/../browser-measurements.json.
"use strict";
const assert = require("assert/strict");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { devices } = require("playwright-core");
const { launch } = require("./chromium");
const png = require("./png");
const { start } = require("../../scripts/web-serve");

const [webDir, nativeGorlax] = process.argv.slice(2);
if (!webDir || !nativeGorlax) {
  console.error("usage: browser.test.js WEB_DIR NATIVE_GORLAX");
  process.exit(2);
}
const SEED = 7;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-browser-"));

// The page's read-only test hook: the last frame as the trace writes it.
const state = (page) => page.evaluate(() => window.gorlax && window.gorlax.state());

async function waitFor(page, what, test, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < until) {
    last = await state(page);
    if (last && test(last)) return last;
    await page.waitForTimeout(50);
  }
  const g = last ? JSON.stringify({ frame: last.frame, scene: last.scene, globals: last.globals }) : "no state";
  throw new Error(`timed out waiting for ${what}; last: ${g}`);
}

const has = (s, kind) => s.entities.some((e) => e.kind === kind);

// The desktop build's rendering of frames `from`..`to` of the same seed, as layout grids.
function nativeGrids(from, to) {
  const args = ["--headless", "--seed", String(SEED), "--frames", String(to)];
  args.push("--save-dir", path.join(work, "native-save"), "--log", path.join(work, "native.log"));
  for (let f = from; f <= to; f++) args.push("--screenshot", `${f}:${path.join(work, `n${f}.png`)}`);
  execFileSync(nativeGorlax, args, { stdio: "inherit" });
  const out = new Map();
  for (let f = from; f <= to; f++) {
    out.set(f, png.grid(png.decode(fs.readFileSync(path.join(work, `n${f}.png`))), 9, 16));
  }
  return out;
}

async function canvasShot(page) {
  return png.decode(await page.locator("#canvas").screenshot());
}

const results = [];
async function check(name, fn) {
  const t0 = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${Date.now() - t0} ms)`);
  } catch (err) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${err.stack || err}`);
  }
}

(async () => {
  const served = await start(webDir);
  const measurements = {};
  const browser = await launch();
  const url = `${served.url}?seed=${SEED}`;
  try {
    // ---- a desktop browser window -------------------------------------------------------
    const desk = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await desk.newPage();
    const errors = [];
    const said = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    // Everything else the page writes to the console; Chromium's own notes on its software GL
    // are not the page's.
    page.on("console", (m) => m.type() !== "error" && !/^\[\.WebGL-/.test(m.text()) && said.push(m.text()));
    page.on("response", (r) => r.status() >= 400 && errors.push(`${r.status()} for ${r.url()}`));

    await check("the page loads and reaches the title, drawn as the desktop build draws it", async () => {
      const t0 = Date.now();
      await page.goto(url);
      await waitFor(page, "a first frame", (s) => s.frame >= 1, 60000);
      measurements.first_frame_ms = await page.evaluate(() => window.gorlax.firstFrameMs);
      measurements.load_wall_ms = Date.now() - t0;
      await page.waitForLoadState("networkidle");
      measurements.download_bytes_compressed = served.bytesSent();
      const s = await waitFor(page, "the title", (s) => s.scene === "R_Level_1" && s.frame >= 360, 60000);
      const before = (await state(page)).frame;
      const shot = await canvasShot(page);
      const after = (await state(page)).frame;
      fs.writeFileSync(path.join(work, "title.png"), await page.locator("#canvas").screenshot());
      assert.ok(png.spread(shot) > 10, "the canvas is blank");
      assert.ok(has(s, "O_Title"), "no title on the screen");
      // The title keeps moving a little: compare with the desktop's frames around the moment.
      const grids = nativeGrids(Math.max(1, before - 2), after + 2);
      const mine = png.grid(shot, 9, 16);
      const best = Math.min(...[...grids.values()].map((g) => png.gridDistance(mine, g)));
      // And a picture that is plainly not the title, to show the measure tells them apart.
      const intro = nativeGrids(200, 200).get(200);
      const far = png.gridDistance(mine, intro);
      measurements.title_grid_distance = best;
      assert.ok(best < 12, `the canvas does not match the title's layout (distance ${best.toFixed(1)})`);
      assert.ok(far > 3 * best, `the layout measure does not tell the intro from the title (${far.toFixed(1)})`);
    });

    await check("a tap starts the run and the sound; the run plays to a game over", async () => {
      // Browsers hold sound back until the page is touched (headless Chromium does not, even
      // when told to); after the tap it must be playing.
      assert.notEqual(await page.evaluate(() => window.gorlax.audio()), "none", "no sound device");
      const box = await page.locator("#canvas").boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      const s = await waitFor(page, "the run to start", (s) => s.globals.Tap_To_Start === 1, 5000);
      await page.waitForFunction(() => window.gorlax.audio() === "running", null, { timeout: 5000 });
      assert.ok(s.globals.Run_Time_Level >= 1);
      // Developer key Q sends an enemy at once; the fighter stands still and is caught.
      await page.waitForTimeout(300);
      await page.keyboard.press("q");
      await waitFor(page, "a game over", (s) => has(s, "O_Game_Over"), 40000);
    });

    let kept = null;
    await check("the statistics survive a reload", async () => {
      const s = await waitFor(page, "the statistics to be kept", (s) => s.globals.games_nb >= 1, 10000);
      // The store is written when the game over commits it; its copy in IndexedDB follows.
      await page.waitForFunction(() => window.gorlax.stored() > 0, null, { timeout: 10000 });
      kept = { games_nb: s.globals.games_nb, jumps_nb: s.globals.jumps_nb, time_played: s.globals.time_played };
      await page.reload();
      const again = await waitFor(page, "the title after the reload", (s) => s.scene === "R_Level_1", 60000);
      assert.equal(again.globals.games_nb, kept.games_nb);
      assert.equal(again.globals.jumps_nb, kept.jumps_nb);
      assert.equal(again.globals.time_played, kept.time_played);
    });

    await check("the page logs no errors, and nothing else either in normal play", async () => {
      assert.deepEqual(errors, []);
      assert.deepEqual(said, []);
    });

    await check("?log=1 sends the game's log to the console", async () => {
      const logged = await desk.newPage();
      const lines = [];
      logged.on("console", (m) => lines.push(m.text()));
      await logged.goto(`${served.url}?log=1&seed=${SEED}`);
      await waitFor(logged, "a few frames", (s) => s.frame > 10, 60000);
      await logged.waitForFunction(() => window.gorlaxPage.log().length > 0, null, { timeout: 10000 });
      const kept = await logged.evaluate(() => window.gorlaxPage.log());
      assert.ok(kept.some((l) => /^OPEN INI/.test(l)), `no settings lines in the log: ${kept.slice(0, 5)}`);
      for (const l of kept) assert.ok(lines.includes(l), `"${l}" is not in the console`);
      await logged.close();
    });

    await check("without AudioWorklet the sound plays through a ScriptProcessorNode", async () => {
      const old = await desk.newPage();
      await old.addInitScript(() => { delete window.AudioWorkletNode; });
      await old.goto(url);
      await waitFor(old, "the title", (s) => s.scene === "R_Level_1", 60000);
      const box = await old.locator("#canvas").boundingBox();
      await old.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await old.waitForFunction(() => window.gorlax.audio() === "running", null, { timeout: 5000 });
      assert.equal(await old.evaluate(() => window.gorlax.audioNode()), "ScriptProcessor");
      await old.close();
    });

    // The seed in the address is read by the game's own option parser, as --seed: the page
    // plays what the desktop plays with that seed, and anything else is ignored with a note.
    const seeds = [
      ["0", true], ["4294967295", true], ["4000000000", true], ["007", true],
      ["4294967296", false], ["-1", false], ["1e3", false], ["abc", false], ["", false],
    ];
    await check("?seed= takes what --seed takes, and says what it ignores", async () => {
      for (const [seed, good] of seeds) {
        const tab = await desk.newPage();
        try {
          await tab.goto(`${served.url}?seed=${encodeURIComponent(seed)}`);
          const s = await waitFor(tab, "the intro", (s) => s.frame >= 60, 60000);
          const notes = await tab.evaluate(() => window.gorlaxPage.notices());
          if (!good) {
            assert.deepEqual(notes, [`Ignored: ?seed= needs a whole number from 0 to 4294967295, not '${seed}'.`], seed);
            continue;
          }
          assert.deepEqual(notes, [], seed);
          // The same game as the desktop's with that seed, frame for frame.
          const trace = path.join(work, `seed-${seed}.jsonl`);
          const display = await tab.evaluate(() => `${screen.width * devicePixelRatio}x${screen.height * devicePixelRatio}`);
          execFileSync(nativeGorlax, ["--headless", "--platform", "browser", "--display", display,
            "--seed", seed, "--frames", String(s.frame), "--trace", trace,
            "--save-dir", path.join(work, `seed-save-${seed}`), "--log", path.join(work, "seed.log")]);
          const native = JSON.parse(fs.readFileSync(trace, "utf8").trimEnd().split("\n")[s.frame - 1]);
          assert.deepEqual({ globals: s.globals, entities: s.entities }, { globals: native.globals, entities: native.entities },
            `?seed=${seed} does not play the game --seed ${seed} plays`);
        } finally {
          await tab.close();
        }
      }
    });
    await desk.close();

    // ---- a phone ------------------------------------------------------------------------
    const phone = await browser.newContext({
      ...devices["Pixel 7"],
      viewport: { width: 390, height: 844 },
      deviceScaleFactor: 3,
      isMobile: true,
      hasTouch: true,
    });
    const mob = await phone.newPage();
    await check("on a phone the canvas fills the width, undistorted and at the screen's density", async () => {
      await mob.goto(url);
      await waitFor(mob, "the title", (s) => s.scene === "R_Level_1", 60000);
      const m = await mob.evaluate(() => {
        const c = document.getElementById("canvas");
        const r = c.getBoundingClientRect();
        return { w: r.width, h: r.height, left: r.left, bw: c.width, bh: c.height, dpr: devicePixelRatio, vw: innerWidth };
      });
      assert.ok(Math.abs(m.w - m.vw) < 1 && Math.abs(m.left) < 1, `canvas ${m.w} px wide in ${m.vw}`);
      assert.ok(Math.abs(m.h / m.w - 768 / 432) < 0.01, `canvas ${m.w} x ${m.h} is not 432:768`);
      assert.ok(Math.abs(m.bw - m.w * m.dpr) <= 1 && Math.abs(m.bh - m.h * m.dpr) <= 1,
        `canvas holds ${m.bw} x ${m.bh} pixels for ${m.w * m.dpr} x ${m.h * m.dpr} on the screen`);
    });

    await check("on a phone a touch tap starts the run, a tap jumps", async () => {
      const box = await mob.locator("#canvas").boundingBox();
      const tap = () => mob.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await tap();
      let s = await waitFor(mob, "the run to start", (s) => s.globals.Tap_To_Start >= 1, 5000);
      // A first run shows the tips, which two taps put away before the fighter jumps.
      for (let i = 0; i < 6 && has(s, "O_Tips"); i++) {
        await mob.waitForTimeout(700);
        await tap();
        await mob.waitForTimeout(100);
        s = await state(mob);
      }
      assert.ok(!has(s, "O_Tips"), "the tips stay after six taps");
      const jumps = s.globals.jumps_nb_count;
      await mob.waitForTimeout(300);
      await tap();
      s = await waitFor(mob, "a jump", (s) => s.globals.jumps_nb_count > jumps, 5000);
      const fighter = s.entities.find((e) => e.kind === "O_Player");
      assert.ok(fighter && fighter.vspeed < 0, "the fighter does not rise");
    });
    await phone.close();
  } finally {
    await browser.close();
    served.server.close();
  }

  fs.writeFileSync(path.join(path.dirname(path.resolve(webDir)), "browser-measurements.json"),
    JSON.stringify(measurements, null, 2) + "\n");
  console.log("measurements:", JSON.stringify(measurements));
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} of ${results.length} browser checks passed`);
  if (failed === 0) fs.rmSync(work, { recursive: true, force: true });
  else console.log(`pictures and logs kept in ${work}`);
  process.exit(failed ? 1 : 0);
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
