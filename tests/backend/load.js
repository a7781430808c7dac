// A load test of the backend: simulated players, each signed up once, then playing game after
// game with no pause: a GX_stats record for each game (as the game posts it) and, every few
// games, a score with its proof through submitScore. Measures what was acknowledged, how fast,
// and then counts in the database what of it was lost. Bounded in time; talks only to the
// backend named by the environment (with-backend's variables).
//
//   node load.js --players N --seconds S [--workers W] [--score-every K] [--kill PID --kill-at T]
//                [--proofs FILE] [--json]
//
//   --players N      simulated players, spread over W worker processes (default 2)
//   --seconds S      length of the measured phase
//   --score-every K  every K-th game of a player also submits its score (default 4; 0: never)
//   --kill PID       SIGKILL this process (a Parse Server instance) T seconds into the phase
//   --proofs FILE    real proofs, one a line, for the game's own verifier; without it, proofs of
//                    the test double (verifier_double.js)
//   --json           print the result as JSON instead of a table row
'use strict';

const { fork } = require('child_process');
const http = require('http');
const https = require('https');
const fs = require('fs');
const { sql } = require('./client');

function options(argv) {
  const o = { players: 50, seconds: 10, workers: 2, scoreEvery: 4, kill: 0, killAt: 0, proofs: '', json: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--players') o.players = Number(next());
    else if (a === '--seconds') o.seconds = Number(next());
    else if (a === '--workers') o.workers = Number(next());
    else if (a === '--score-every') o.scoreEvery = Number(next());
    else if (a === '--kill') o.kill = Number(next());
    else if (a === '--kill-at') o.killAt = Number(next());
    else if (a === '--proofs') o.proofs = next();
    else if (a === '--json') o.json = true;
    else if (a === '--worker') o.worker = Number(next());
    else throw new Error(`unknown option ${a}`);
  }
  return o;
}

// ---- one worker process: its share of the players ----

async function runWorker(o) {
  const env = process.env;
  const base = new URL(env.GORLAX_PARSE_URL);
  const lib = base.protocol === 'https:' ? https : http;
  const agent = new lib.Agent({ keepAlive: true, maxSockets: 1000 });
  const headers = {
    'X-Parse-Application-Id': env.GORLAX_PARSE_APP_ID,
    'X-Parse-REST-API-Key': env.GORLAX_PARSE_REST_KEY,
    'Content-Type': 'application/json',
  };
  const proofs = o.proofs ? fs.readFileSync(o.proofs, 'utf8').split('\n').filter(Boolean) : null;

  function post(path, body, session) {
    const h = session ? { ...headers, 'X-Parse-Session-Token': session } : headers;
    const payload = JSON.stringify(body);
    return new Promise((resolve) => {
      const started = process.hrtime.bigint();
      const req = lib.request(new URL(path, base), {
        method: 'POST', headers: { ...h, 'Content-Length': Buffer.byteLength(payload) }, agent,
        timeout: 15000, rejectUnauthorized: false,
      }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, text, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
      });
      req.on('timeout', () => req.destroy(new Error('timeout')));
      req.on('error', (e) => resolve({ status: 0, text: e.message, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
      req.end(payload);
    });
  }

  const stats = { acked: [], statsMs: [], scoreMs: [], accepted: {}, failed: 0, refused: 0, errors: {} };
  const note = (r) => {
    const why = r.status === 0 ? r.text : `status ${r.status}`;
    stats.errors[why] = (stats.errors[why] || 0) + 1;
  };

  // Sign-ups first, a few at a time: the password hashing is the server's dearest work.
  const mine = [];
  for (let i = o.worker; i < o.players; i += o.workers) mine.push(i);
  const sessions = {};
  const queue = mine.slice();
  await Promise.all(Array.from({ length: Math.min(16, queue.length) }, async () => {
    while (queue.length) {
      const i = queue.shift();
      for (let attempt = 0; attempt < 5 && !sessions[i]; attempt++) {
        const r = await post('/1/users', {
          username: `load${process.pid}p${i}r${Math.random().toString(36).slice(2, 10)}`,
          password: `load-password-${i}-${Math.random().toString(36).slice(2)}-0123456789abcdef`,
          gx_name: `Load ${i}`,
        });
        if (r.status === 201) sessions[i] = JSON.parse(r.text).sessionToken;
      }
    }
  }));
  process.send({ ready: Object.keys(sessions).length });
  const start = await new Promise((resolve) => process.once('message', (m) => resolve(m.start)));

  const end = start + o.seconds * 1000;
  await Promise.all(mine.filter((i) => sessions[i]).map(async (i) => {
    let game = 0;
    while (Date.now() < end) {
      game++;
      // gx_score carries the record's own number, so that the count afterwards finds each.
      const id = i * 1000000 + game;
      const r = await post('/1/classes/GX_stats', {
        gx_score: id, gx_games_nb: 1, gx_jumps_nb: game % 40, gx_time_played: 1800 + (game % 600), gx_platform: 'Other',
      });
      if (r.status === 201) {
        stats.acked.push(id);
        stats.statsMs.push(r.ms);
      } else {
        stats.failed++;
        note(r);
      }
      if (o.scoreEvery > 0 && game % o.scoreEvery === 0 && Date.now() < end) {
        let proof;
        if (proofs) {
          proof = proofs[(i * 7919 + game) % proofs.length];
        } else {
          const score = game % 50;
          proof = JSON.stringify({ format: 1, sim: 'verifier-double', score, frames: 3600,
            taps: Array.from({ length: score }, (_, k) => k + 1) });
        }
        const s = await post('/1/functions/submitScore', { score: JSON.parse(proof).score, proof }, sessions[i]);
        if (s.status === 200) {
          stats.scoreMs.push(s.ms);
          stats.accepted[i] = (stats.accepted[i] || 0) + 1;
        } else if (s.status === 400 && s.text.includes('refused: ')) {
          stats.refused++;
        } else {
          stats.failed++;
          note(s);
        }
      }
    }
  }));
  const users = {};
  for (const i of Object.keys(stats.accepted)) users[i] = sessions[i];
  process.send({ done: stats, users });
}

// ---- the parent: sign-ups, the measured phase, the count ----

// CPU seconds used so far by each process tree rooted at `roots` (the instances with their
// verifiers, PostgreSQL with its backends, nginx with its workers): what the machine's other
// work cannot change, unlike the throughput of a shared machine.
function cpuSeconds(roots) {
  const tick = 100; // USER_HZ on Linux
  const parent = new Map();
  const used = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(f[1]));
      used.set(Number(pid), (Number(f[11]) + Number(f[12])) / tick);
    } catch {
      // gone meanwhile
    }
  }
  const rootOf = (pid) => {
    for (let p = pid, n = 0; p > 1 && n < 64; p = parent.get(p) || 0, n++) {
      for (const [name, list] of Object.entries(roots)) if (list.includes(p)) return name;
    }
    return null;
  };
  const out = {};
  for (const name of Object.keys(roots)) out[name] = 0;
  for (const [pid, s] of used) {
    const name = rootOf(pid);
    if (name) out[name] += s;
  }
  return out;
}

function partsOf(env) {
  const ids = (text) => (text || '').split(' ').filter(Boolean).map(Number);
  return { parse: ids(env.GX_BACKEND_PARSE_PIDS), postgres: ids(env.GX_BACKEND_PG_PID), nginx: ids(env.GX_BACKEND_NGINX_PID) };
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.worker !== undefined) return runWorker(o);
  const children = [];
  for (let w = 0; w < o.workers; w++) {
    const args = ['--worker', String(w), '--players', String(o.players), '--seconds', String(o.seconds),
      '--workers', String(o.workers), '--score-every', String(o.scoreEvery)];
    if (o.proofs) args.push('--proofs', o.proofs);
    children.push(fork(__filename, args));
  }
  const ready = await Promise.all(children.map((c) => new Promise((r) => c.once('message', (m) => r(m.ready)))));
  const players = ready.reduce((a, b) => a + b, 0);
  const before = Number(sql('SELECT count(*) FROM "GX_stats"'));
  const parts = partsOf(process.env);
  const cpuBefore = cpuSeconds(parts);
  const start = Date.now() + 200;
  const results = children.map((c) => new Promise((r) => c.on('message', (m) => m.done && r(m))));
  for (const c of children) c.send({ start });
  let killed = '';
  if (o.kill) {
    setTimeout(() => {
      try {
        process.kill(o.kill, 'SIGKILL');
        killed = `instance ${o.kill} killed at ${o.killAt} s`;
      } catch (e) {
        killed = `could not kill ${o.kill}: ${e.message}`;
      }
    }, Math.max(0, start - Date.now()) + o.killAt * 1000);
  }
  const done = await Promise.all(results);
  const seconds = (Date.now() - start) / 1000;
  const cpuAfter = cpuSeconds(parts);

  const acked = [].concat(...done.map((d) => d.done.acked));
  const statsMs = [].concat(...done.map((d) => d.done.statsMs)).sort((a, b) => a - b);
  const scoreMs = [].concat(...done.map((d) => d.done.scoreMs)).sort((a, b) => a - b);
  const failed = done.reduce((a, d) => a + d.done.failed, 0);
  const refused = done.reduce((a, d) => a + d.done.refused, 0);
  const errors = {};
  for (const d of done) for (const [k, v] of Object.entries(d.done.errors)) errors[k] = (errors[k] || 0) + v;

  // What the database holds of what was acknowledged.
  const stored = new Set(sql('SELECT gx_score::bigint FROM "GX_stats"').split('\n').filter(Boolean).map(Number));
  const lostStats = acked.filter((id) => !stored.has(id)).length;
  let acceptedScores = 0;
  let lostScores = 0;
  const perUser = {};
  for (const row of sql(`SELECT u."gx_name", count(*) FROM "GX_scores" s JOIN "_User" u ON u."objectId" = s."user"
                          GROUP BY 1`).split('\n').filter(Boolean)) {
    const [name, n] = row.split('|');
    perUser[name] = Number(n);
  }
  for (const d of done) {
    for (const [i, n] of Object.entries(d.done.accepted)) {
      acceptedScores += n;
      lostScores += Math.max(0, n - (perUser[`Load ${i}`] || 0));
    }
  }
  for (const c of children) if (c.connected) c.disconnect();
  const result = {
    players,
    seconds: Number(seconds.toFixed(1)),
    records: acked.length,
    recordsPerSecond: Math.round(acked.length / seconds),
    statsP50: Number(percentile(statsMs, 50).toFixed(1)),
    statsP99: Number(percentile(statsMs, 99).toFixed(1)),
    scores: acceptedScores,
    scoresPerSecond: Math.round(acceptedScores / seconds),
    scoreP50: Number(percentile(scoreMs, 50).toFixed(1)),
    scoreP99: Number(percentile(scoreMs, 99).toFixed(1)),
    notAcknowledged: failed,
    refused,
    lost: lostStats + lostScores,
    lostRecords: lostStats,
    lostScores,
    storedBefore: before,
    errors,
    killed,
    // CPU milliseconds per acknowledged request (record or score), by part.
    cpuMsPerRequest: Object.fromEntries(Object.keys(parts).map((k) =>
      [k, Number((((cpuAfter[k] - cpuBefore[k]) * 1000) / Math.max(1, acked.length + acceptedScores)).toFixed(2))])),
  };
  if (o.json) {
    process.stdout.write(JSON.stringify(result) + '\n');
  } else {
    process.stdout.write(`${result.players} players, ${result.seconds} s: ${result.records} records ` +
      `(${result.recordsPerSecond}/s, p50 ${result.statsP50} ms, p99 ${result.statsP99} ms), ` +
      `${result.scores} scores (${result.scoresPerSecond}/s, p50 ${result.scoreP50} ms, p99 ${result.scoreP99} ms), ` +
      `${failed} not acknowledged, ${result.lost} acknowledged and lost${killed ? `; ${killed}` : ''}\n`);
  }
  process.exit(result.lost === 0 ? 0 : 1);
}

main().catch((e) => {
  process.stderr.write(`load: ${e.stack || e}\n`);
  process.exit(2);
});
