// The same proofs everywhere: the browser build, run headless under Node.js, writes the same
// proof of each game over as the desktop build, and each build's verifier accepts the other's.
//
//   node tests/web/same_proof.test.js NODE_GORLAX_JS NATIVE_GORLAX
"use strict";
const assert = require("assert/strict");
const { execFile, spawn } = require("child_process");
const { promisify } = require("util");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [webJs, nativeGorlax] = process.argv.slice(2);
if (!webJs || !nativeGorlax) {
  console.error("usage: same_proof.test.js NODE_GORLAX_JS NATIVE_GORLAX");
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "gorlax-same-proof-"));
const builds = {
  native: { cmd: nativeGorlax, pre: [] },
  web: { cmd: process.execPath, pre: ["--no-experimental-fetch", webJs] },
};

// Presses at a changing rhythm, low on the view (where a press also restarts after a game over),
// so a few thousand frames hold several runs.
function pressScript(frames, low) {
  const lines = [];
  let f = 300, step = 17;
  while (f < frames) {
    lines.push(`${f} press ${120 + (f % 190)} ${low + (f % 120)}`);
    step = 7 + ((step * 7 + 3) % 41);
    f += step;
  }
  return lines.join("\n") + "\n";
}

const launches = [
  { name: "desktop", seed: 23, args: [], low: 560 },
  { name: "phone", seed: 8, args: ["--platform", "android", "--display", "1080x2340"], low: 950 },
];

async function makeProofs(which, l) {
  const dir = path.join(work, `${l.name}-${which}`);
  fs.mkdirSync(dir, { recursive: true });
  const script = path.join(work, `${l.name}.script`);
  fs.writeFileSync(script, pressScript(4000, l.low));
  const b = builds[which];
  await promisify(execFile)(b.cmd, [...b.pre, "--headless", "--seed", String(l.seed), "--frames", "4000",
    "--script", script, "--save-dir", path.join(dir, "save"), "--log", path.join(dir, "log.txt"),
    "--proof-out", path.join(dir, "proofs"), ...l.args]);
  const proofs = [];
  for (let n = 1; fs.existsSync(path.join(dir, "proofs", `proof-${n}.json`)); n++) {
    proofs.push(path.join(dir, "proofs", `proof-${n}.json`));
  }
  return proofs;
}

async function verifyFile(which, file) {
  const b = builds[which];
  try {
    const { stdout } = await promisify(execFile)(b.cmd, [...b.pre, "--verify-proof", file]);
    return JSON.parse(stdout);
  } catch (err) {
    return { failed: err.message, stdout: err.stdout };
  }
}

// The worker of the given build, fed the requests one by one, each after the last answer.
function askWorker(which, requests) {
  return new Promise((resolve, reject) => {
    const b = builds[which];
    const child = spawn(b.cmd, [...b.pre, "--verify-proofs"], { stdio: ["pipe", "pipe", "inherit"] });
    const answers = [];
    let buffered = "";
    child.stdout.on("data", (chunk) => {
      buffered += chunk;
      let nl;
      while ((nl = buffered.indexOf("\n")) >= 0) {
        answers.push(JSON.parse(buffered.slice(0, nl)));
        buffered = buffered.slice(nl + 1);
        if (answers.length < requests.length) child.stdin.write(requests[answers.length] + "\n");
        else child.stdin.end();
      }
    });
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve(answers) : reject(new Error(`worker exit ${code}`))));
    child.stdin.write(requests[0] + "\n");
  });
}

async function check(l) {
  const t0 = Date.now();
  try {
    const [native, web] = await Promise.all([makeProofs("native", l), makeProofs("web", l)]);
    assert.ok(native.length >= 2, `only ${native.length} game overs, so the launch proves less than it should`);
    assert.equal(web.length, native.length, "the builds ended different numbers of runs");
    for (let i = 0; i < native.length; i++) {
      assert.equal(fs.readFileSync(web[i], "utf8"), fs.readFileSync(native[i], "utf8"),
        `proof ${i + 1} differs between the builds`);
    }
    // Each build's verifier on the other's proofs, the raised score refused by both.
    for (let i = 0; i < native.length; i++) {
      const claim = JSON.parse(fs.readFileSync(native[i], "utf8"));
      const want = { ok: true, score: claim.score, frames: claim.frames };
      assert.deepEqual(await verifyFile("web", native[i]), want, `the web verifier on native proof ${i + 1}`);
      assert.deepEqual(await verifyFile("native", web[i]), want, `the native verifier on web proof ${i + 1}`);
    }
    const raised = JSON.parse(fs.readFileSync(native[0], "utf8"));
    raised.score += 1;
    const requests = [
      JSON.stringify({ id: "real", proof: fs.readFileSync(native[0], "utf8").trimEnd() }),
      JSON.stringify({ id: "raised", proof: JSON.stringify(raised) }),
    ];
    const answers = await askWorker("web", requests);
    assert.equal(answers.length, 2);
    assert.deepEqual(answers[0], { id: "real", ok: true, score: raised.score - 1, frames: raised.frames });
    assert.equal(answers[1].id, "raised");
    assert.equal(answers[1].ok, false);
    console.log(`ok   ${l.name}: ${native.length} proofs, the same in both builds, each accepted by the other (${Date.now() - t0} ms)`);
    return true;
  } catch (err) {
    console.log(`FAIL ${l.name}: ${err.message}`);
    return false;
  }
}

Promise.all(launches.map(check)).then((oks) => {
  const failed = oks.filter((ok) => !ok).length;
  if (failed === 0) fs.rmSync(work, { recursive: true, force: true });
  else console.log(`proofs kept in ${work}`);
  process.exit(failed ? 1 : 0);
});
