#!/usr/bin/env node
// A TEST DOUBLE of the game's verifier worker (`gorlax --verify-proofs`), for the tests of the
// server's verifier pool: it speaks the worker protocol but replays nothing. Its proofs are
//   {"format": 1, "sim": "verifier-double", "score": N, "frames": F, "taps": [frame, ...],
//    "act": WHAT}
// and its "replay" scores one point a tap. WHAT, when present, makes it misbehave on that proof:
// "hang" (never answers), "crash" (exits with status 3), "garbage" (answers a line that is not
// JSON), "other-id" (answers another request's id), "slow" (answers after 300 ms), "env"
// (refuses, naming the variables of its environment).
//
//   node verifier_double.js --verify-proofs    reads requests, one JSON object a line
'use strict';

const readline = require('readline');

if (process.argv[2] !== '--verify-proofs') {
  process.stderr.write('usage: verifier_double.js --verify-proofs\n');
  process.exit(2);
}

const SIM = 'verifier-double';
const out = (answer) => process.stdout.write(JSON.stringify(answer) + '\n');

function judge(id, text) {
  let proof;
  try {
    proof = JSON.parse(text);
  } catch {
    return { id, ok: false, reason: 'the proof is not JSON' };
  }
  if (!proof || typeof proof !== 'object') return { id, ok: false, reason: 'the proof is not a JSON object' };
  if (proof.format !== 1) return { id, ok: false, reason: `unknown proof format ${JSON.stringify(proof.format)}` };
  if (proof.sim !== SIM) return { id, ok: false, reason: `made by another game version (sim ${proof.sim})` };
  if (!Array.isArray(proof.taps) || !Number.isSafeInteger(proof.frames)) {
    return { id, ok: false, reason: 'the proof has no inputs' };
  }
  if (proof.taps.some((f) => !Number.isSafeInteger(f) || f < 1 || f > proof.frames)) {
    return { id, ok: false, reason: 'an input lies outside the run' };
  }
  const score = proof.taps.length;
  if (score !== proof.score) {
    return { id, ok: false, reason: `the replay scores ${score}, not the claimed ${proof.score}` };
  }
  return { id, ok: true, score, frames: proof.frames };
}

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  queue = queue.then(async () => {
    let request;
    try {
      request = JSON.parse(line);
    } catch {
      request = null;
    }
    if (!request || typeof request.id !== 'string' || typeof request.proof !== 'string') {
      out({ id: null, ok: false, reason: 'malformed request' });
      return;
    }
    let act;
    try {
      act = JSON.parse(request.proof).act;
    } catch {
      act = undefined;
    }
    if (act === 'hang') return new Promise(() => {});
    if (act === 'crash') process.exit(3);
    if (act === 'garbage') return void process.stdout.write('this is not JSON\n');
    if (act === 'other-id') return void out({ id: request.id + 'x', ok: true, score: 0, frames: 1 });
    if (act === 'env') return void out({ id: request.id, ok: false, reason: `environment: ${JSON.stringify(Object.keys(process.env))}` });
    if (act === 'slow') await new Promise((done) => setTimeout(done, 300));
    out(judge(request.id, request.proof));
  });
});
