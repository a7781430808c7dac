// The same game everywhere: the browser build, run headless under Node.js, writes the same
// trace as the desktop build for the same seed and input, frame for frame.
//
//   node tests/web/same_game.test.js NODE_GORLAX_JS NATIVE_GORLAX
"use strict";
const assert = require("assert/strict");
const { execFile } = require("child_process");
const { promisify } = require("util");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [webJs, nativeGorlax] = process.argv.slice(2).map((p) => path.resolve(p));
if (!webJs || !nativeGorlax) {
  console.error("usage: same_game.test.js NODE_GORLAX_JS NATIVE_GORLAX");
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-same-game-"));

// Runs: scripted players that press at uneven intervals, low on the screen (where a press also
// restarts after a game over), and so die and start again; and the built-in player, which
// lives long enough to see the frame rate rise.
function pressScript(frames, first, spread) {
  const lines = ["# presses at a changing rhythm"];
  let f = first, step = 17;
  while (f < frames) {
    lines.push(`${f} press ${120 + (f % 190)} ${560 + (f % 90)}`);
    step = 7 + ((step * 7 + 3) % spread);
    f += step;
  }
  return lines.join("\n") + "\n";
}

const runs = [
  { name: "scripted presses", seed: 23, frames: 3000, script: pressScript(3000, 300, 41), gameOvers: 2 },
  { name: "other scripted presses", seed: 5, frames: 3000, script: pressScript(3000, 420, 67), gameOvers: 2 },
  { name: "the built-in player", seed: 41, frames: 2500, args: ["--autoplay"], gameOvers: 0 },
];

async function run(cmd, pre, r, which) {
  const dir = path.join(work, `${r.seed}-${which}`);
  fs.mkdirSync(dir, { recursive: true });
  const trace = path.join(dir, "trace.jsonl");
  const args = [...pre, "--headless", "--seed", String(r.seed), "--frames", String(r.frames),
    "--trace", trace, "--save-dir", path.join(dir, "save"), "--log", path.join(dir, "log.txt"),
    ...(r.args || [])];
  if (r.script) {
    fs.writeFileSync(path.join(work, `${r.seed}.script`), r.script);
    args.push("--script", path.join(work, `${r.seed}.script`));
  }
  await promisify(execFile)(cmd, args, { maxBuffer: 1 << 24 });
  return fs.readFileSync(trace, "utf8").trimEnd().split("\n");
}

// The first difference between two parsed trace lines, as a path and the two values.
function firstDifference(a, b, where = "") {
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b) || (a === null) !== (b === null)) {
    return { where, a, b };
  }
  if (a && typeof a === "object") {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const k of keys) {
      const d = firstDifference(a[k], b[k], `${where}.${k}`);
      if (d) return d;
    }
    return null;
  }
  return Object.is(a, b) || a === b ? null : { where, a, b };
}

// Every run on its own, all at once; each compares as soon as both of its traces are there.
async function check(r) {
  const t0 = Date.now();
  try {
    const [native, web] = await Promise.all([
      run(nativeGorlax, [], r, "native"),
      run(process.execPath, ["--no-experimental-fetch", webJs], r, "web"),
    ]);
    assert.equal(web.length, native.length, "the traces have different lengths");
    const gameOverIds = new Set();
    for (let i = 0; i < native.length; i++) {
      const a = JSON.parse(native[i]);
      for (const e of a.entities) if (e.kind === "O_Game_Over") gameOverIds.add(e.id);
      if (native[i] === web[i]) continue;
      // Equal values may still be spelled differently; only a different value is a fault.
      const d = firstDifference(a, JSON.parse(web[i]));
      if (d) {
        throw new Error(`frame ${i + 1} differs at ${d.where}: native ${JSON.stringify(d.a)}, web ${JSON.stringify(d.b)}`);
      }
    }
    const gameOvers = gameOverIds.size;
    assert.ok(gameOvers >= r.gameOvers, `only ${gameOvers} game overs, so the run proves less than it should`);
    console.log(`ok   ${r.name}: ${native.length} frames, ${gameOvers} game overs, the same (${Date.now() - t0} ms)`);
    return true;
  } catch (err) {
    console.log(`FAIL ${r.name}: ${err.message}`);
    return false;
  }
}

// The Node.js build's --screenshot and developer key S write real PNGs, --screenshot the
// picture the desktop writes for the frame: pixel for pixel, but for the antialiased edges of text, whose FreeType is
// built apart from the desktop's and may round a grey level differently.
async function screenshots() {
  const t0 = Date.now();
  const png = require("./png");
  try {
    const pictures = {};
    await Promise.all([
      ["native", nativeGorlax, []],
      ["web", process.execPath, ["--no-experimental-fetch", webJs]],
    ].map(async ([which, cmd, pre]) => {
      const dir = path.join(work, `shot-${which}`);
      fs.mkdirSync(dir, { recursive: true });
      const frames = [200, 300];
      const args = [...pre, "--headless", "--seed", "7", "--frames", "300", "--save-dir", path.join(dir, "save"),
        "--log", path.join(dir, "log.txt"), ...frames.flatMap((f) => ["--screenshot", `${f}:${path.join(dir, `${f}.png`)}`])];
      // Developer key S, on the title, into the working folder's screenshot folder.
      fs.writeFileSync(path.join(dir, "keys.script"), "280 key s\n");
      args.push("--script", path.join(dir, "keys.script"));
      await promisify(execFile)(cmd, args, { cwd: dir });
      pictures[which] = frames.map((f) => png.decode(fs.readFileSync(path.join(dir, `${f}.png`))));
      const key = png.decode(fs.readFileSync(path.join(dir, "Screeens", "Screen_0.png")));
      assert.ok(png.spread(key) > 10, `key S wrote a blank picture (${which})`);
    }));
    for (let i = 0; i < pictures.native.length; i++) {
      const a = pictures.native[i], b = pictures.web[i];
      assert.deepEqual([b.width, b.height], [a.width, a.height], "the pictures differ in size");
      assert.ok(png.spread(b) > 10, "the Node.js build's picture is blank");
      let differing = 0, most = 0;
      for (let k = 0; k < a.rgba.length; k++) {
        const d = Math.abs(a.rgba[k] - b.rgba[k]);
        if (d) differing++;
        most = Math.max(most, d);
      }
      assert.ok(most <= 8 && differing < a.rgba.length / 100,
        `picture ${i + 1}: ${differing} values differ, by up to ${most}`);
    }
    console.log(`ok   --screenshot writes the desktop's pictures (${Date.now() - t0} ms)`);
    return true;
  } catch (err) {
    console.log(`FAIL --screenshot: ${err.message}`);
    return false;
  }
}

Promise.all([...runs.map(check), screenshots()]).then((oks) => {
  const failed = oks.filter((ok) => !ok).length;
  if (failed === 0) fs.rmSync(work, { recursive: true, force: true });
  else console.log(`traces kept in ${work}`);
  process.exit(failed ? 1 : 0);
});
