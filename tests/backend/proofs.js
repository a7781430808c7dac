// Proofs for the server tests, and the ways of spoiling one. With GX_TEST_PROOFS=real they are
// the proofs of real headless autoplay runs of the game binary that the backend verifies with
// (GX_BACKEND_VERIFIER, `gorlax --proof-out`); otherwise they are the proofs of the test double
// (verifier_double.js: one point a tap).
//
//   node proofs.js collect GORLAX FILE [RUNS]   writes the proofs of RUNS autoplay runs (default
//                                               8), one a line, for load.js --proofs
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const real = process.env.GX_TEST_PROOFS === 'real';

function doubleProof(score, frames = 600) {
  const taps = Array.from({ length: score }, (_, i) => 10 + i * 7);
  return JSON.stringify({ format: 1, sim: 'verifier-double', score, frames, taps });
}

// Every proof of `runs` autoplay runs of the game (seeds 1 to runs), each run a few games long.
// The runs are given no backend address: a proof needs none, and a build without a backend
// client (-DGORLAX_WINDOW=OFF) refuses to start with one.
function collect(gorlax, runs = 8) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-proofs-'));
  const out = [];
  const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('GORLAX_PARSE_')));
  try {
    for (let seed = 1; seed <= runs; seed++) {
      const run = path.join(dir, String(seed));
      fs.mkdirSync(run);
      execFileSync(gorlax, ['--headless', '--autoplay', '--seed', String(seed), '--frames', '20000',
        '--save-dir', run, '--log', path.join(run, 'log'), '--proof-out', run], { stdio: 'ignore', env });
      for (const f of fs.readdirSync(run).filter((n) => /^proof-\d+\.json$/.test(n)).sort()) {
        out.push(fs.readFileSync(path.join(run, f), 'utf8').trim());
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return out;
}

const field = (proof, name) => JSON.parse(proof)[name];
const change = (proof, edit) => {
  const p = JSON.parse(proof);
  edit(p);
  return JSON.stringify(p);
};

module.exports = {
  // Four proofs of increasing scores.
  async load() {
    if (!real) return { low: doubleProof(2), mid: doubleProof(5), high: doubleProof(8), top: doubleProof(12) };
    const byScore = new Map();
    for (const p of collect(process.env.GX_BACKEND_VERIFIER)) {
      if (field(p, 'score') > 0 && !byScore.has(field(p, 'score'))) byScore.set(field(p, 'score'), p);
    }
    const sorted = [...byScore.keys()].sort((a, b) => a - b);
    if (sorted.length < 4) throw new Error(`autoplay gave only ${sorted.length} distinct scores`);
    const at = (q) => byScore.get(sorted[Math.round(q * (sorted.length - 1))]);
    return { low: at(0), mid: at(1 / 3), high: at(2 / 3), top: at(1) };
  },
  collect,
  scoreOf: (proof) => field(proof, 'score'),
  framesOf: (proof) => field(proof, 'frames'),
  formatOf: (proof) => field(proof, 'format'),
  simOf: (proof) => field(proof, 'sim'),
  // The claimed score raised by one, the inputs left as they were.
  raised: (proof) => change(proof, (p) => (p.score += 1)),
  raisedReason: (proof) => (real ? `the replay scores ${field(proof, 'score')}`
    : `the replay scores ${field(proof, 'score')}, not the claimed ${field(proof, 'score') + 1}`),
  // One input taken out, the claimed score left as it was.
  edited: (proof) => change(proof, (p) => (real ? p.events.splice(Math.floor(p.events.length / 2), 1) : p.taps.pop())),
  editedReason: (proof) => (real ? 'the replay'
    : `the replay scores ${field(proof, 'score') - 1}, not the claimed ${field(proof, 'score')}`),
  otherSim: (proof) => change(proof, (p) => (p.sim = 'gorlax-0.0-other')),
  oversized: (proof) => change(proof, (p) => (p.pad = 'x'.repeat(256 * 1024))),
};

if (require.main === module) {
  const [command, gorlax, file, runs] = process.argv.slice(2);
  if (command !== 'collect' || !gorlax || !file) {
    process.stderr.write('usage: node proofs.js collect GORLAX FILE [RUNS]\n');
    process.exit(2);
  }
  fs.writeFileSync(file, collect(gorlax, Number(runs || 8)).join('\n') + '\n');
}
