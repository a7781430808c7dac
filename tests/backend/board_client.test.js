// The game's own leaderboard client against the real Parse Server and the game's own verifier:
// headless autoplay runs signed in with --leaderboard-name post the proofs of their real runs,
// which the server replays, stores and lists; a later launch starts signed in as the same
// player, and another name renames the account. Run by tests/backend/with-backend (ctest does)
// with GX_BACKEND_VERIFIER and GORLAX_EXE naming the build's gorlax.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { there, call, sql } = require('./client');

const gorlax = process.env.GORLAX_EXE;
const skip = there() && gorlax ? false : 'no backend or no GORLAX_EXE: run through ctest';

const root = skip ? '' : fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-board-'));
process.on('exit', () => root && fs.rmSync(root, { recursive: true, force: true }));

// One headless launch in save folder `dir`; its log lines and the scores of its proofs.
function play(dir, seed, name) {
  const proofs = path.join(root, `proofs-${path.basename(dir)}-${seed}`);
  const args = ['--headless', '--autoplay', '--seed', String(seed), '--frames', '9000',
    '--save-dir', dir, '--log', path.join(dir, 'log'), '--proof-out', proofs];
  if (name) args.push('--leaderboard-name', name);
  fs.rmSync(path.join(dir, 'log'), { force: true });
  execFileSync(gorlax, args, { stdio: 'ignore', timeout: 120000 });
  const log = fs.readFileSync(path.join(dir, 'log'), 'utf8').split('\n');
  const scores = fs.readdirSync(proofs).filter((f) => f.endsWith('.json')).map(
    (f) => JSON.parse(fs.readFileSync(path.join(proofs, f), 'utf8')).score);
  return { log: log.filter((l) => /^(leaderboard|backend): /.test(l)), scores };
}

async function top(params) {
  const r = await call('topScores', params);
  assert.equal(r.status, 200, r.text);
  return r.body.result;
}

const rows = (name) => Number(sql(`SELECT count(*) FROM "GX_scores" WHERE name = '${name}'`));

test('autoplay runs post real proofs that the server replays, keeps and lists', { skip }, async () => {
  const rex = path.join(root, 'rex');
  const first = play(rex, 1, 'Auto Rex');
  assert.ok(first.scores.length >= 2, `only ${first.scores.length} game overs`);
  // Every game over posted and taken: nothing lost, refused or left unsent.
  assert.deepEqual(first.log, ['leaderboard: signed in as Auto Rex (a new account)']);
  assert.equal(rows('Auto Rex'), first.scores.length);

  // The account is kept in the save folder, enciphered: no name, no session in clear.
  const kept = fs.readFileSync(path.join(rex, 'leaderboard_user'));
  assert.ok(!kept.includes('Auto Rex') && !kept.includes('r:'));

  // A later launch starts signed in as the same player.
  const second = play(rex, 2);
  assert.deepEqual(second.log, ['leaderboard: signed in as Auto Rex']);
  assert.equal(rows('Auto Rex'), first.scores.length + second.scores.length);
  const best = Math.max(...first.scores, ...second.scores);

  const ann = play(path.join(root, 'ann'), 3, 'Auto Ann');
  assert.deepEqual(ann.log, ['leaderboard: signed in as Auto Ann (a new account)']);
  const annBest = Math.max(...ann.scores);

  // One row a player, their best, best first; the week's list holds them too.
  for (const params of [{ limit: 10 }, { limit: 10, days: 7 }]) {
    const list = await top(params);
    const mine = list.filter((r) => r.name === 'Auto Rex' || r.name === 'Auto Ann');
    assert.deepEqual(mine.map((r) => r.name).sort(), ['Auto Ann', 'Auto Rex']);
    assert.equal(mine.find((r) => r.name === 'Auto Rex').score, best);
    assert.equal(mine.find((r) => r.name === 'Auto Ann').score, annBest);
    for (let i = 1; i < list.length; i++) assert.ok(list[i - 1].score >= list[i].score, JSON.stringify(list));
  }

  // Another name renames the account, and its rows with it.
  const renamed = play(rex, 4, 'Rex Again');
  assert.deepEqual(renamed.log, ['leaderboard: signed in as Auto Rex', 'leaderboard: now named Rex Again']);
  const list = await top({ limit: 100 });
  assert.ok(list.some((r) => r.name === 'Rex Again'));
  assert.ok(!list.some((r) => r.name === 'Auto Rex'));
});
