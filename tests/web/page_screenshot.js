// The page in Chromium as docs/screens/browser_page.png shows it: the title, a fixed seed.
//
//   node tests/web/page_screenshot.js WEB_DIR OUT.png     (after scripts/web-build --browser)
"use strict";
const { launch } = require("./chromium");
const { start } = require("../../scripts/web-serve");

const [webDir, out] = process.argv.slice(2);
if (!webDir || !out) {
  console.error("usage: page_screenshot.js WEB_DIR OUT.png");
  process.exit(2);
}

(async () => {
  const served = await start(webDir);
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 900, height: 800 } });
    await page.goto(`${served.url}?seed=7`);
    await page.waitForFunction(() => {
      const s = window.gorlax && window.gorlax.state();
      return s && s.scene === "R_Level_1" && s.frame > 420;
    }, null, { timeout: 60000, polling: 100 });
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
    served.server.close();
  }
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
