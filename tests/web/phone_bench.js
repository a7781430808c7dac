// The page's figures on a phone-sized screen, measured in Debian's Chromium and written to a
// file; nothing here passes or fails on a figure.
//
//   node tests/web/phone_bench.js WEB_DIR [OUT.json]
//
// - load: the first drawn frame of a first visit (nothing cached) on a 390 x 844 touch screen
//   at three device pixels to the CSS pixel, unthrottled, at 10 Mbit/s and at 1.6 Mbit/s with
//   150 ms latency (a slow phone link; Chromium's own network throttling), with the bytes that
//   came over the wire for it;
// - play: frames drawn over GORLAX_BENCH_SECONDS (20) of play by touch at device pixel ratio 3,
//   and the same at ratio 1, one after the other in one browser: the frames the game drew, the
//   animation frames' intervals, and the CPU of Chromium's GPU process and of the page's;
// - memory: the wasm memory and the heap the game grew to, after that play.
// OUT.json defaults to WEB_DIR/../phone-bench.json.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launch, processCpuSeconds } = require("./chromium");
const { start } = require("../../scripts/web-serve");

const [webDir, outArg] = process.argv.slice(2);
if (!webDir) {
  console.error("usage: phone_bench.js WEB_DIR [OUT.json]");
  process.exit(2);
}
const out = outArg || path.join(path.dirname(path.resolve(webDir)), "phone-bench.json");
const PLAY_SECONDS = Number(process.env.GORLAX_BENCH_SECONDS || 20);
const LOAD_RUNS = Number(process.env.GORLAX_BENCH_LOAD_RUNS || 3);
const phone = (ratio) => ({ viewport: { width: 390, height: 844 }, deviceScaleFactor: ratio, isMobile: true, hasTouch: true, serviceWorkers: "block" });
const links = {
  unthrottled: null,
  "10 Mbit/s, 20 ms": { latency: 20, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 },
  "1.6 Mbit/s, 150 ms": { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 },
};
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : null;
};
const round = (x, d = 1) => (x === null ? null : Math.round(x * 10 ** d) / 10 ** d);

async function load(browser, url, link) {
  const context = await browser.newContext(phone(3));
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (link) await cdp.send("Network.emulateNetworkConditions", { offline: false, ...link });
    const files = {};
    const urls = new Map();
    cdp.on("Network.requestWillBeSent", (e) => urls.set(e.requestId, e.request.url));
    cdp.on("Network.loadingFinished", (e) => {
      const name = new URL(urls.get(e.requestId)).pathname.split("/").pop() || "index.html";
      files[name] = e.encodedDataLength;
    });
    await page.goto(url);
    await page.waitForFunction(() => window.gorlax && window.gorlax.firstFrameMs > 0, null, { timeout: 120000, polling: 20 });
    const firstFrame = await page.evaluate(() => window.gorlax.firstFrameMs);
    const before = { ...files };
    await page.waitForLoadState("networkidle");
    await page.waitForTimeout(500);
    const sum = (f) => Object.values(f).reduce((a, b) => a + b, 0);
    return { first_frame_ms: round(firstFrame), bytes_by_first_frame: sum(before), bytes: sum(files), files };
  } finally {
    await context.close();
  }
}

async function play(browser, url, ratio) {
  const context = await browser.newContext(phone(ratio));
  try {
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => {
      const s = window.gorlax && window.gorlax.state();
      return s && s.scene === "R_Level_1" && s.frame > 300;
    }, null, { timeout: 120000, polling: 100 });
    const box = await page.locator("#canvas").boundingBox();
    // Animation frames as the page sees them.
    await page.evaluate(() => {
      window.__frames = [];
      const tick = (t) => {
        window.__frames.push(t);
        if (!window.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    // The browser is a child of this process; its GPU process and renderers are under it.
    const pid = process.pid;
    const cpu0 = { gpu: processCpuSeconds(pid, "gpu-process"), page: processCpuSeconds(pid, "renderer") };
    const drawn0 = await page.evaluate(() => [window.gorlax.framesDrawn ?? NaN, window.gorlax.state().frame]);
    const t0 = Date.now();
    // Play: a tap low on the screen every 0.6 s jumps during a run and restarts after a game over.
    while (Date.now() - t0 < PLAY_SECONDS * 1000) {
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height * 0.8);
      await page.waitForTimeout(600);
    }
    const seconds = (Date.now() - t0) / 1000;
    const drawn1 = await page.evaluate(() => [window.gorlax.framesDrawn ?? NaN, window.gorlax.state().frame]);
    const cpu1 = { gpu: processCpuSeconds(pid, "gpu-process"), page: processCpuSeconds(pid, "renderer") };
    const frames = await page.evaluate(() => {
      window.__stop = true;
      return window.__frames;
    });
    const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
    // (Builds before these hooks had neither the drawn-frame count nor the memory report.)
    const memory = await page.evaluate(() => (window.gorlax.memory ? window.gorlax.memory() : null));
    const canvas = await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
    return {
      device_pixel_ratio: ratio,
      canvas: `${canvas[0]}x${canvas[1]}`,
      seconds: round(seconds),
      frames_drawn: drawn1[0] - drawn0[0] || null,
      frames_drawn_per_second: round((drawn1[0] - drawn0[0]) / seconds) || null,
      animation_frames_per_second: round(frames.length / seconds),
      game_frames_per_second: round((drawn1[1] - drawn0[1]) / seconds),
      animation_frame_ms_median: round(median(gaps)),
      animation_frame_ms_p95: round(gaps.length ? gaps[Math.floor(gaps.length * 0.95)] : null),
      gpu_process_cpu_percent: round((100 * (cpu1.gpu - cpu0.gpu)) / seconds, 0),
      page_cpu_percent: round((100 * (cpu1.page - cpu0.page)) / seconds, 0),
      memory,
    };
  } finally {
    await context.close();
  }
}

(async () => {
  const served = await start(webDir);
  const url = `${served.url}?seed=7`;
  const browser = await launch();
  // The machine's load: these are wall-clock figures, and CI machines are shared.
  const figures = {
    when: new Date().toISOString(),
    cpus: os.cpus().length,
    load_average: os.loadavg().map((x) => round(x)),
    play_seconds: PLAY_SECONDS,
    load: {},
    play: [],
  };
  try {
    for (const [name, link] of Object.entries(links)) {
      const runs = [];
      for (let i = 0; i < LOAD_RUNS; i++) runs.push(await load(browser, url, link));
      figures.load[name] = {
        first_frame_ms_median: median(runs.map((r) => r.first_frame_ms)),
        first_frame_ms: runs.map((r) => r.first_frame_ms),
        bytes_by_first_frame: runs[0].bytes_by_first_frame,
        bytes: runs[0].bytes,
        files: runs[0].files,
      };
      console.log(`load, ${name}: first frame ${figures.load[name].first_frame_ms.join(", ")} ms; ` +
        `${runs[0].bytes_by_first_frame} bytes by then, ${runs[0].bytes} in all`);
    }
    for (const ratio of [3, 1]) {
      const p = await play(browser, url, ratio);
      figures.play.push(p);
      console.log(`play at ratio ${ratio} (${p.canvas}): ${p.frames_drawn_per_second} frames drawn a second, ` +
        `animation frames ${p.animation_frame_ms_median} ms (median), GPU process ${p.gpu_process_cpu_percent} % CPU, ` +
        `page ${p.page_cpu_percent} %; memory ${JSON.stringify(p.memory)}`);
    }
  } finally {
    await browser.close();
    served.server.close();
  }
  fs.writeFileSync(out, JSON.stringify(figures, null, 2) + "\n");
  console.log(`figures written to ${out}`);
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
