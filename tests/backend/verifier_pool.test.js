// The server's pool of proof verifiers against a test double of the game's worker
// (verifier_double.js): what it hands on, and how it survives a worker that hangs, dies or
// answers out of protocol. No server needed.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { VerifierPool } = require('../../server/verifier_pool');

const DOUBLE = path.join(__dirname, 'verifier_double.js');

function quietLog() {
  const lines = [];
  const put = (level) => (message) => lines.push(`${level}: ${message}`);
  return { lines, info: put('info'), warn: put('warn'), error: put('error') };
}

function proof(score, extra = {}) {
  const taps = Array.from({ length: score }, (_, i) => i + 1);
  return JSON.stringify({ format: 1, sim: 'verifier-double', score, frames: 100, taps, ...extra });
}

async function withPool(options, body) {
  const log = quietLog();
  const pool = new VerifierPool({ path: process.execPath, args: [DOUBLE, '--verify-proofs'], ...options }, log);
  try {
    await body(pool, log);
  } finally {
    pool.stop();
  }
}

test('hands each proof to a worker and passes on its verdict', async () => {
  await withPool({ workers: 2 }, async (pool) => {
    const cases = [
      [proof(3), { ok: true, score: 3, frames: 100 }],
      [proof(0), { ok: true, score: 0, frames: 100 }],
      [JSON.stringify({ format: 1, sim: 'verifier-double', score: 9, frames: 100, taps: [1, 2] }),
        { ok: false, reason: 'the replay scores 2, not the claimed 9' }],
      [proof(1, { sim: 'gorlax-0.9' }), { ok: false, reason: 'made by another game version (sim gorlax-0.9)' }],
      ['{"format": 1', { ok: false, reason: 'the proof is not JSON' }],
    ];
    const verdicts = await Promise.all(cases.map(([p]) => pool.verify(p)));
    verdicts.forEach((v, i) => assert.deepEqual(v, cases[i][1], cases[i][0].slice(0, 60)));
  });
});

test('a proof over 256 KiB is refused before any worker sees it', async () => {
  await withPool({ workers: 1 }, async (pool) => {
    const big = proof(1, { pad: 'x'.repeat(256 * 1024) });
    const sent = pool.nextId;
    assert.deepEqual(await pool.verify(big), { ok: false, reason: 'the proof is larger than 256 KiB' });
    assert.equal(pool.nextId, sent);
    // Just under the limit goes through.
    const fits = proof(1, { pad: 'x'.repeat(256 * 1024 - proof(1, { pad: '' }).length) });
    assert.equal(Buffer.byteLength(fits), 256 * 1024);
    assert.equal((await pool.verify(fits)).ok, true);
  });
});

test('a worker that hangs, dies or breaks the protocol is replaced and its proof not accepted', async () => {
  const faults = [
    ['hang', { ok: false, reason: 'the replay took longer than 300 ms' }],
    ['crash', { ok: false, reason: 'the verifier stopped on this proof (exited with status 3)' }],
    ['garbage', { error: 'the verifier answered out of protocol' }],
    ['other-id', { error: 'the verifier answered out of protocol' }],
  ];
  await withPool({ workers: 1, timeoutMs: 300 }, async (pool, log) => {
    for (const [act, expected] of faults) {
      assert.deepEqual(await pool.verify(proof(2, { act })), expected, act);
      // The next proof finds a new worker.
      assert.deepEqual(await pool.verify(proof(4)), { ok: true, score: 4, frames: 100 }, `after ${act}`);
    }
    assert.equal(pool.restarts, faults.length);
    assert.ok(log.lines.some((l) => l.includes('took too long')), log.lines.join('\n'));
    assert.ok(log.lines.some((l) => /verifier 1 died \(exited with status 3\)/.test(l)), log.lines.join('\n'));
  });
});

test('proofs wait for a free worker, up to a bound', async () => {
  await withPool({ workers: 1, maxWaiting: 2, timeoutMs: 5000 }, async (pool) => {
    const slow = [pool.verify(proof(1, { act: 'slow' })), pool.verify(proof(2)), pool.verify(proof(3))];
    assert.deepEqual(await pool.verify(proof(4)), { error: 'every verifier is busy' });
    assert.deepEqual((await Promise.all(slow)).map((v) => v.score), [1, 2, 3]);
  });
});

test('a missing verifier program answers "no verifier is running" and is retried', async () => {
  const log = quietLog();
  const pool = new VerifierPool({ path: '/nonexistent/gorlax', workers: 2 }, log);
  try {
    const verdict = await pool.verify(proof(1));
    assert.deepEqual(verdict, { error: 'no verifier is running' });
    assert.ok(log.lines.some((l) => l.includes('cannot start /nonexistent/gorlax')), log.lines.join('\n'));
  } finally {
    pool.stop();
  }
});

test('workers start with an empty environment, not the server\'s', async () => {
  process.env.GX_POOL_TEST_SECRET = 'must-not-leak';
  await withPool({ workers: 1 }, async (pool) => {
    const v = await pool.verify(proof(1, { act: 'env' }));
    assert.deepEqual(v, { ok: false, reason: 'environment: []' });
  });
  delete process.env.GX_POOL_TEST_SECRET;
});
