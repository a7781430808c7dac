// Proofs for the server tests, and the ways of spoiling one. These are the proofs of the test
// double (verifier_double.js: one point a tap), which the backend the tests start replays
// when GX_BACKEND_VERIFIER names the double.
'use strict';

function doubleProof(score, frames = 600) {
  const taps = Array.from({ length: score }, (_, i) => 10 + i * 7);
  return JSON.stringify({ format: 1, sim: 'verifier-double', score, frames, taps });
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
    return { low: doubleProof(2), mid: doubleProof(5), high: doubleProof(8), top: doubleProof(12) };
  },
  scoreOf: (proof) => field(proof, 'score'),
  framesOf: (proof) => field(proof, 'frames'),
  formatOf: (proof) => field(proof, 'format'),
  simOf: (proof) => field(proof, 'sim'),
  // The claimed score raised by one, the inputs left as they were.
  raised: (proof) => change(proof, (p) => (p.score += 1)),
  raisedReason: (proof) => `the replay scores ${field(proof, 'score')}, not the claimed ${field(proof, 'score') + 1}`,
  // One input taken out, the claimed score left as it was.
  edited: (proof) => change(proof, (p) => p.taps.pop()),
  editedReason: (proof) => `the replay scores ${field(proof, 'score') - 1}, not the claimed ${field(proof, 'score')}`,
  otherSim: (proof) => change(proof, (p) => (p.sim = 'gorlax-0.0-other')),
  oversized: (proof) => change(proof, (p) => (p.pad = 'x'.repeat(256 * 1024))),
};
