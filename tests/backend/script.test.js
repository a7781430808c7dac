// scripts/backend as an operator runs it: with --data the records and the keys survive a stop
// and a start, the start lines say where the keys and the database are without the master key,
// and a dead part is reported at once and stops the rest.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const https = require('https');
const os = require('os');
const path = require('path');

const root = path.join(__dirname, '../..');
const script = path.join(root, 'scripts/backend');
const missing = (() => {
  try {
    execFileSync('bash', ['-c', `. '${__dirname}/backend.sh' && gx_backend_check`], { stdio: 'ignore' });
    return false;
  } catch {
    return 'the backend cannot run here (tests/backend/install installs it)';
  }
})();

// Starts scripts/backend; resolves once its start lines are out, with what it printed so far.
function start(args) {
  const child = spawn(script, ['--quiet', '--verifier', path.join(__dirname, 'verifier_double.js'), ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, out: '', err: '', exited: null };
  child.stdout.on('data', (d) => (run.out += d));
  child.stderr.on('data', (d) => (run.err += d));
  run.exit = new Promise((resolve) => child.on('exit', (code) => resolve((run.exited = code))));
  run.ready = new Promise((resolve, reject) => {
    const timer = setInterval(() => {
      if (run.out.includes('Ctrl-C stops the backend.')) {
        clearInterval(timer);
        resolve(run);
      } else if (run.exited !== null) {
        clearInterval(timer);
        reject(new Error(`scripts/backend ended: ${run.out}${run.err}`));
      }
    }, 50);
  });
  return run;
}

function exported(out, name) {
  const m = out.match(new RegExp(`^export ${name}=(.*)$`, 'm'));
  return m ? m[1] : '';
}

async function post(out, route, body, headers = {}) {
  const res = await fetch(exported(out, 'GORLAX_PARSE_URL') + route, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      'X-Parse-Application-Id': exported(out, 'GORLAX_PARSE_APP_ID'),
      'X-Parse-REST-API-Key': exported(out, 'GORLAX_PARSE_REST_KEY'),
      'Content-Type': 'application/json',
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

function pidOf(pattern) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').includes(pattern)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

test('with --data, the records and the keys are kept from one start to the next', { skip: missing, timeout: 120000 }, async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-kept-'));
  try {
    const first = await start(['--data', data, '--port', '0']).ready.catch((e) => assert.fail(e.message));
    const keys = JSON.parse(fs.readFileSync(path.join(data, 'keys.json'), 'utf8'));
    assert.equal(fs.statSync(path.join(data, 'keys.json')).mode & 0o777, 0o600);
    // Where the keys and the database are, never the master key or the database password.
    assert.ok(first.out.includes(`The master key and the database password: ${data}/keys.json`), first.out);
    assert.ok(first.out.includes(`The database: PostgreSQL in ${data}/pg/data`), first.out);
    assert.ok(!first.out.includes(keys.masterKey) && !first.err.includes(keys.masterKey));
    assert.ok(!first.out.includes(keys.databasePassword) && !first.err.includes(keys.databasePassword));
    const stored = await post(first.out, '/1/classes/GX_stats',
      { gx_score: 4242, gx_games_nb: 1, gx_jumps_nb: 2, gx_time_played: 600, gx_platform: 'Other' });
    assert.equal(stored.status, 201);
    first.child.kill('SIGTERM');
    assert.equal(await first.exit, 0);
    // PostgreSQL ran with its durable defaults.
    const pgLog = fs.readFileSync(path.join(data, 'logs/postgres.log'), 'utf8');
    assert.ok(!/fsync/.test(pgLog), pgLog);

    const second = await start(['--data', data, '--port', '0']).ready.catch((e) => assert.fail(e.message));
    assert.equal(exported(second.out, 'GORLAX_PARSE_APP_ID'), keys.appId);
    const found = await fetch(`${exported(second.out, 'GORLAX_PARSE_URL')}/1/classes/GX_stats?where=${encodeURIComponent('{"gx_score":4242}')}`, {
      headers: { 'X-Parse-Application-Id': keys.appId, 'X-Parse-Master-Key': keys.masterKey },
    }).then((r) => r.json());
    assert.equal(found.results.length, 1, JSON.stringify(found));
    second.child.kill('SIGTERM');
    assert.equal(await second.exit, 0);
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
});

test('a dead PostgreSQL or parse-server is said at once and stops the backend', { skip: missing, timeout: 120000 }, async () => {
  for (const [part, pattern, line] of [
    ['PostgreSQL', 'postgres -D', /PostgreSQL died \(exit status \d+\); stopping the backend\./],
    ['parse-server', 'server/index.js', /Parse Server instance 1 died \(exit status \d+\);/],
  ]) {
    const run = await start([]).ready.catch((e) => assert.fail(e.message));
    const dir = run.out.match(/PostgreSQL in (\S+)\/pg\/data/)[1];
    const pid = pidOf(`${pattern} ${dir}`);
    assert.ok(pid > 0, `no ${part} process for ${dir}`);
    process.kill(pid, 'SIGKILL');
    const code = await run.exit;
    assert.equal(code, 1, `${part}: ${run.err}`);
    assert.match(run.err, line, part);
    // Nothing of it is left running (PostgreSQL's own children end a moment after their
    // server), and its throwaway folder is gone.
    for (let i = 0; i < 100 && pidOf(dir); i++) await new Promise((done) => setTimeout(done, 100));
    assert.equal(pidOf(dir), 0, `${part}: something of ${dir} still runs`);
    assert.ok(!fs.existsSync(dir), `${part}: ${dir} is still there`);
  }
});

test('--tls serves HTTPS through nginx', { skip: missing, timeout: 120000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-tls-'));
  try {
    const cert = path.join(dir, 'cert.pem');
    const key = path.join(dir, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
      '-days', '1', '-subj', '/CN=localhost'], { stdio: 'ignore' });
    const run = await start(['--tls', cert, key]).ready.catch((e) => assert.fail(e.message));
    const url = exported(run.out, 'GORLAX_PARSE_URL');
    assert.match(url, /^https:\/\/127\.0\.0\.1:\d+$/);
    const answer = await new Promise((resolve, reject) => {
      const req = https.request(`${url}/1/functions/topScores`, {
        method: 'POST',
        rejectUnauthorized: false,
        headers: {
          'X-Parse-Application-Id': exported(run.out, 'GORLAX_PARSE_APP_ID'),
          'X-Parse-REST-API-Key': exported(run.out, 'GORLAX_PARSE_REST_KEY'),
          'Content-Type': 'application/json',
        },
      }, (res) => {
        const tls = res.socket.getProtocol();
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ tls, body: JSON.parse(text) }));
      });
      req.on('error', reject);
      req.end('{"limit": 3}');
    });
    assert.deepEqual(answer.body, { result: [] });
    assert.match(answer.tls, /^TLSv1\.[23]$/);
    run.child.kill('SIGTERM');
    assert.equal(await run.exit, 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
