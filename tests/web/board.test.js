// A player in the browser, against the real Parse Server: the first game over's podium brings
// up the page's name field, the player types a name and is signed in, plays again, and the
// podium then shows the board with their name and score, on a desktop browser and on a
// 390 x 844 phone. Debian's Chromium through playwright-core.
//
//   tests/backend/with-backend node tests/web/board.test.js WEB_DIR    (scripts/test-web does)
//
// The backend's verifier replays the page's proofs (GX_BACKEND_VERIFIER: the desktop build,
// whose simulation is the page's). GORLAX_SCREENS_OUT=DIR keeps the boards' screenshots there.
"use strict";
const assert = require("assert/strict");
const fs = require("fs");
const path = require("path");
const { devices } = require("playwright-core");
const { launch } = require("./chromium");
const { start } = require("../../scripts/web-serve");
const { call } = require("../backend/client");

const [webDir] = process.argv.slice(2);
const env = process.env;
if (!webDir) {
  console.error("usage: board.test.js WEB_DIR (run through tests/backend/with-backend)");
  process.exit(2);
}
if (!env.GORLAX_PARSE_URL) {
  console.log("SKIPPED: no backend (run through tests/backend/with-backend)");
  process.exit(77);
}

const state = (page) => page.evaluate(() => window.gorlax && window.gorlax.state());
const has = (s, kind) => s.entities.some((e) => e.kind === kind);

async function waitFor(page, what, test, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const s = await state(page);
    if (s && test(s)) return s;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Where a point of the game's 432 x 768 design is on the page.
async function at(page, x, y) {
  const box = await page.locator("#canvas").boundingBox();
  return [box.x + (x * box.width) / 432, box.y + (y * box.height) / 768];
}

async function onServer(name) {
  for (let i = 0; i < 50; i++) {
    const r = await call("topScores", { limit: 100 });
    const row = r.body && r.body.result && r.body.result.find((e) => e.name === name);
    if (row) return row;
    await new Promise((done) => setTimeout(done, 200));
  }
  return null;
}

async function player(browser, url, name, context, tapWith) {
  const ctx = await browser.newContext(context);
  const page = await ctx.newPage();
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  await page.goto(url + "?seed=7&log=1");  // the game's log lines on the console
  const tap = async (x, y) => tapWith(page, ...(await at(page, x, y)));
  const podium = async (games) => {
    await waitFor(page, `game over ${games}`, (s) => has(s, "O_Game_Over"), 60000);
    await page.waitForTimeout(1500);  // the panel slides in
    await tap(316, 408);
  };

  // The start tap, then the first-run tips' presses; then the first enemy ends the run.
  await waitFor(page, "the title", (s) => s.scene === "R_Level_1" && s.frame >= 200, 60000);
  await tap(216, 600);
  for (let i = 0; i < 12 && has(await state(page), "O_Tips") !== false; i++) {
    await page.waitForTimeout(700);
    const s = await state(page);
    if (!has(s, "O_Tips") && s.globals.Tap_To_Start === 1) break;
    await tap(216, 600);
  }
  // Developer key Q sends an enemy at once: this game is not posted (nobody is signed in yet),
  // and the next, which is, uses no such key.
  await page.keyboard.press("q");
  await podium(1);
  const field = page.locator("#name-field");
  await field.waitFor({ state: "visible", timeout: 5000 });
  if (env.GORLAX_SCREENS_OUT && !context.isMobile) {
    await page.screenshot({ path: path.join(env.GORLAX_SCREENS_OUT, "leaderboard_name_browser.png") });
  }
  await field.fill(name);
  await page.keyboard.press("Enter");
  await page.locator("#name-entry").waitFor({ state: "hidden", timeout: 20000 });
  assert.ok(lines.includes(`leaderboard: signed in as ${name} (a new account)`), lines.join("\n"));

  // Restart, play, die: this game over is posted with its proof and verified.
  await tap(216, 700);
  await waitFor(page, "the restart", (s) => !has(s, "O_Game_Over") && s.scene === "R_Level_1", 10000);
  await page.waitForTimeout(1200);
  await tap(216, 600);
  await podium(2);
  const row = await onServer(name);
  assert.ok(row, `${name} is not on the server's board: ${lines.join("\n")}`);

  // The board over the paused game: the panel's violet and its orange rim down the middle.
  await page.waitForTimeout(2000);
  const shot = await page.locator("#canvas").screenshot();
  if (env.GORLAX_SCREENS_OUT) fs.writeFileSync(path.join(env.GORLAX_SCREENS_OUT, `leaderboard_${context.isMobile ? "phone" : "browser"}.png`), shot);
  const frame = (await state(page)).frame;
  await page.waitForTimeout(300);
  assert.equal((await state(page)).frame, frame, "the game runs on under the board");
  await page.keyboard.press("Escape");
  await page.waitForTimeout(300);
  assert.ok((await state(page)).frame > frame, "the game stays paused after the board");
  assert.ok(!lines.some((l) => /were lost|refused/.test(l)), lines.join("\n"));
  await ctx.close();
  return row;
}

(async () => {
  const served = await start(webDir, 0, {
    backend: { url: env.GORLAX_PARSE_URL, appId: env.GORLAX_PARSE_APP_ID, restKey: env.GORLAX_PARSE_REST_KEY },
  });
  const browser = await launch();
  try {
    const desk = await player(browser, served.url, "Web Rex", { viewport: { width: 900, height: 1000 } },
      (page, x, y) => page.mouse.click(x, y));
    const phone = await player(browser, served.url, "Phone Rex",
      { ...devices["iPhone 12"], viewport: { width: 390, height: 844 } },
      (page, x, y) => page.touchscreen.tap(x, y));
    console.log(`ok: the board lists ${desk.name} (${desk.score}) and ${phone.name} (${phone.score})`);
    console.log("2 passed, 0 failed");
  } catch (e) {
    console.error(e);
    process.exitCode = 1;
  } finally {
    await browser.close();
    served.server.close();
  }
})();
