// The backend past one machine, in small: two Parse Server instances behind nginx over one
// PostgreSQL (with-backend with GX_BACKEND_INSTANCES=2). The master key through the balancer,
// and a few seconds of load with one instance killed halfway: nothing acknowledged is lost.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const fs = require('fs');
const os = require('os');
const { execFileSync } = require('child_process');
const { there, request, statsRecord } = require('./client');
const proofs = require('./proofs');

const env = process.env;
const skip = there() && env.GX_BACKEND_NGINX_PID ? false : 'no balanced backend: run through with-backend with GX_BACKEND_INSTANCES=2';

test('the master key counts through the balancer only for a client on loopback', { skip }, async () => {
  const route = '/1/classes/GX_stats?limit=1';
  assert.equal((await request('GET', route, undefined, { key: 'master' })).status, 200);
  // As a TLS front of the operator's on this machine says of its clients: one elsewhere is
  // refused, whatever that client itself wrote into the header before it.
  for (const forwarded of ['203.0.113.9', '127.0.0.1, 203.0.113.9', '::1, 2001:db8::7']) {
    const r = await request('GET', route, undefined, { key: 'master', headers: { 'X-Forwarded-For': forwarded } });
    assert.equal(r.status, 403, `X-Forwarded-For: ${forwarded}: ${r.text}`);
  }
  // The client keys work as ever from anywhere.
  const r = await request('POST', '/1/classes/GX_stats', statsRecord(2), { headers: { 'X-Forwarded-For': '203.0.113.9' } });
  assert.equal(r.status, 201, r.text);
});

test('load with one instance killed halfway loses nothing acknowledged', { skip }, () => {
  const pids = env.GX_BACKEND_PARSE_PIDS.split(' ');
  assert.equal(pids.length, 2);
  const args = [path.join(__dirname, 'load.js'), '--players', '16', '--seconds', '4',
    '--kill', pids[1], '--kill-at', '2', '--json'];
  // Real runs' proofs for the game's own verifier, when the backend has it.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-load-proofs-'));
  if (env.GX_TEST_PROOFS === 'real') {
    const file = path.join(dir, 'proofs');
    fs.writeFileSync(file, proofs.collect(env.GX_BACKEND_VERIFIER, 4).join('\n') + '\n');
    args.push('--proofs', file);
  }
  let out;
  try {
    out = execFileSync(process.execPath, args, { encoding: 'utf8', timeout: 120000 });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const result = JSON.parse(out.trim().split('\n').pop());
  assert.match(result.killed, /killed at 2 s/, out);
  assert.ok(result.records > 100, out);
  assert.ok(result.scores > 10, out);
  assert.equal(result.lost, 0, out);
  assert.equal(result.refused, 0, out);
  // Requests that the dead instance had in hand fail; none other does.
  for (const why of Object.keys(result.errors)) assert.ok(['status 502', 'status 504'].includes(why), out);
});

test('the other instance serves on alone', { skip }, async () => {
  for (let i = 0; i < 5; i++) {
    const r = await request('POST', '/1/classes/GX_stats', statsRecord(i));
    assert.equal(r.status, 201, r.text);
  }
});
