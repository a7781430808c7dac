// The leaderboard's Cloud Code functions against the real Parse Server: submitScore accepting a
// proof that replays to its score and refusing the rest with a logged reason, topScores' order,
// bounds and window, myStanding. Run by tests/backend/with-backend (ctest does), with the proofs
// and verifier of tests/backend/proofs.js.
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const { there, call, signUp, sql, serverLogs, eventually, request } = require('./client');
const proofs = require('./proofs');

const skip = there() ? false : 'no backend: run through tests/backend/with-backend';

// Each player's proofs in the order they submit them.
let p; // proofs by name, from proofs.js
const players = {};

before(async () => {
  if (skip) return;
  p = await proofs.load();
  for (const name of ['Ann', 'Ben', 'Cid', 'Dee']) players[name] = await signUp(name);
});

async function submit(player, proof, claimed = proofs.scoreOf(proof)) {
  return call('submitScore', { score: claimed, proof }, { session: player.session });
}

async function accepted(player, proof) {
  const r = await submit(player, proof);
  assert.equal(r.status, 200, r.text);
  assert.equal(r.body.result.accepted, true, r.text);
  return r.body.result;
}

async function top(params) {
  const r = await call('topScores', params);
  assert.equal(r.status, 200, r.text);
  return r.body.result;
}

test('accepted scores make a board of each player\'s best, best first, ties to the earlier', { skip }, async () => {
  const { low, mid, high, top: best } = p;
  const s = proofs.scoreOf;
  assert.ok(s(low) < s(mid) && s(mid) < s(high) && s(high) < s(best), 'proofs.js gives four scores');
  // Ben and Cid tie on mid, Ben first; Ann's low is not her best once she has high.
  let r = await accepted(players.Ann, mid);
  assert.deepEqual(r, { accepted: true, score: s(mid), best: s(mid), rank: 1 });
  r = await accepted(players.Ben, high);
  assert.deepEqual(r, { accepted: true, score: s(high), best: s(high), rank: 1 });
  r = await accepted(players.Cid, high);
  assert.deepEqual(r, { accepted: true, score: s(high), best: s(high), rank: 2 });
  r = await accepted(players.Ann, low);
  assert.deepEqual(r, { accepted: true, score: s(low), best: s(mid), rank: 3 });
  assert.deepEqual(await top({ limit: 10 }), [
    { name: 'Ben', score: s(high) }, { name: 'Cid', score: s(high) }, { name: 'Ann', score: s(mid) },
  ]);
  r = await accepted(players.Ann, best);
  assert.deepEqual(r, { accepted: true, score: s(best), best: s(best), rank: 1 });
  assert.deepEqual(await top({}), [
    { name: 'Ann', score: s(best) }, { name: 'Ben', score: s(high) }, { name: 'Cid', score: s(high) },
  ]);
  // One best row a player, whatever came in between.
  assert.equal(sql(`SELECT count(*) FROM "GX_scores" WHERE best AND "user" = '${players.Ann.id}'`), '1');
  assert.equal(sql(`SELECT count(*) FROM "GX_scores" WHERE "user" = '${players.Ann.id}'`), '3');
  // What the replay found is kept with the score.
  const row = sql(`SELECT frames, format, sim FROM "GX_scores" WHERE "user" = '${players.Ben.id}'`);
  assert.equal(row, `${proofs.framesOf(high)}|${proofs.formatOf(high)}|${proofs.simOf(high)}`);
});

test('a player\'s scores sent side by side leave one best row, the highest', { skip }, async () => {
  const eve = await signUp('Eve');
  const all = [p.low, p.mid, p.high, p.top, p.mid, p.low, p.high, p.top];
  const answers = await Promise.all(all.map((proof) => submit(eve, proof)));
  for (const a of answers) assert.equal(a.status, 200, a.text);
  assert.equal(sql(`SELECT count(*) FROM "GX_scores" WHERE "user" = '${eve.id}'`), String(all.length));
  assert.equal(sql(`SELECT score FROM "GX_scores" WHERE best AND "user" = '${eve.id}'`), String(proofs.scoreOf(p.top)));
  // The earlier of her two best rows is the one marked.
  assert.equal(sql(`SELECT count(*) FROM "GX_scores" WHERE "user" = '${eve.id}' AND score = ${proofs.scoreOf(p.top)}
                     AND "createdAt" < (SELECT "createdAt" FROM "GX_scores" WHERE best AND "user" = '${eve.id}')`), '0');
  sql(`DELETE FROM "GX_scores" WHERE "user" = '${eve.id}'`);
});

test('topScores takes a limit of 1 to 100 and a window of 1 to 365 days', { skip }, async () => {
  assert.equal((await top({ limit: 1 })).length, 1);
  assert.equal((await top({ limit: 100 })).length, (await top({ limit: 10 })).length);
  for (const bad of [{ limit: 0 }, { limit: 101 }, { limit: -1 }, { limit: 2.5 }, { limit: '5' },
    { days: 0 }, { days: 366 }, { days: 1.5 }, { days: 'week' }]) {
    const r = await call('topScores', bad);
    assert.equal(r.status, 400, `${JSON.stringify(bad)}: ${r.text}`);
    assert.equal(r.body.code, 142, r.text);
  }
});

test('the last 7 days count only the scores of the last 7 days', { skip }, async () => {
  const s = proofs.scoreOf;
  // Ann's best is eight days old: the week's board has her next best; all time still her best.
  sql(`UPDATE "GX_scores" SET "createdAt" = now() - interval '8 days'
        WHERE "user" = '${players.Ann.id}' AND score = ${s(p.top)}`);
  assert.deepEqual(await top({ limit: 10, days: 7 }), [
    { name: 'Ben', score: s(p.high) }, { name: 'Cid', score: s(p.high) }, { name: 'Ann', score: s(p.mid) },
  ]);
  assert.deepEqual((await top({ days: 9 }))[0], { name: 'Ann', score: s(p.top) });
  assert.deepEqual((await top({}))[0], { name: 'Ann', score: s(p.top) });

  const mine = await call('myStanding', { days: 7 }, { session: players.Ann.session });
  assert.deepEqual(mine.body.result, { name: 'Ann', best: s(p.mid), rank: 3 });
  const ever = await call('myStanding', {}, { session: players.Ann.session });
  assert.deepEqual(ever.body.result, { name: 'Ann', best: s(p.top), rank: 1 });
  const none = await call('myStanding', {}, { session: players.Dee.session });
  assert.deepEqual(none.body.result, { name: 'Dee', best: null, rank: null });
  const anonymous = await call('myStanding', {});
  assert.equal(anonymous.status, 400, anonymous.text);
});

test('a rename shows on the board', { skip }, async () => {
  const cid = players.Cid;
  const r = await request('PUT', `/1/users/${cid.id}`, { gx_name: 'Cid the 2nd' }, { session: cid.session });
  assert.equal(r.status, 200, r.text);
  assert.ok((await top({})).some((row) => row.name === 'Cid the 2nd'));
  assert.ok(!(await top({})).some((row) => row.name === 'Cid'));
});

test('forged, altered and unreplayable proofs are refused, each with its reason logged', { skip }, async () => {
  const s = proofs.scoreOf;
  const dee = players.Dee;
  const cases = [
    ['a raised score', proofs.raised(p.mid), s(p.mid) + 1, proofs.raisedReason(p.mid)],
    ['edited inputs', proofs.edited(p.high), s(p.high), proofs.editedReason(p.high)],
    ['another game version', proofs.otherSim(p.low), s(p.low), 'made by another game version (sim '],
    ['a score the proof does not claim', p.low, s(p.low) + 5, `the proof claims the score ${s(p.low)}, not ${s(p.low) + 5}`],
    ['not JSON', '{"format": 1, "score"', 3, 'the proof is not JSON'],
    ['not an object', '[1, 2, 3]', 3, 'the proof is not a JSON object'],
    ['over 256 KiB', proofs.oversized(p.low), s(p.low), 'the proof is larger than 256 KiB'],
    ['a negative score', p.low, -1, 'the score must be a whole number, 0 or more'],
    ['a fractional score', p.low, 1.5, 'the score must be a whole number, 0 or more'],
    ['no proof', undefined, 3, 'the proof must be text'],
  ];
  for (const [what, proof, claimed, reason] of cases) {
    const r = await submit(dee, proof, claimed);
    assert.equal(r.status, 400, `${what}: ${r.text}`);
    assert.equal(r.body.code, 141, `${what}: ${r.text}`);
    assert.ok(r.body.error.startsWith(`refused: ${reason}`), `${what}: ${r.body.error}`);
    const line = `submitScore refused for user ${dee.id}: ${reason}`;
    assert.ok(await eventually(() => serverLogs().includes(line)), `${what}: no log line "${line}"`);
  }
  // Signed out, the proof is refused too, and logged without a user.
  const r = await call('submitScore', { score: s(p.low), proof: p.low });
  assert.ok(r.body.error.startsWith('refused: not signed in'), r.text);
  assert.ok(serverLogs().includes('submitScore refused for user null: not signed in'));
  // None of them reached the board.
  const standing = await call('myStanding', {}, { session: dee.session });
  assert.deepEqual(standing.body.result, { name: 'Dee', best: null, rank: null });
  // The log names reasons, not proofs.
  assert.ok(!serverLogs().includes(proofs.raised(p.mid)));
});

test('the operator\'s records report counts the games and lists the board', { skip }, async () => {
  const before = await call('recordsReport', { days: 7 }, { key: 'master' });
  assert.equal(before.status, 200, before.text);
  const today = () => new Date().toISOString().slice(0, 10);
  const count = (r) => (r.body.result.gamesPerDay.find((d) => d.day === today()) || { games: 0 }).games;
  for (const [score, platform] of [[3, 'Other'], [9, 'Android'], [30, 'iOS']]) {
    const r = await request('POST', '/1/classes/GX_stats',
      { gx_score: score, gx_games_nb: 1, gx_jumps_nb: 1, gx_time_played: 600, gx_platform: platform });
    assert.equal(r.status, 201, r.text);
  }
  const after = await call('recordsReport', { days: 7 }, { key: 'master' });
  assert.equal(count(after), count(before) + 3);
  const day = after.body.result.gamesPerDay.find((d) => d.day === today());
  assert.ok(day.android >= 1 && day.ios >= 1 && day.other >= 1, JSON.stringify(day));
  assert.ok(after.body.result.scoreSpread.max >= 30, JSON.stringify(after.body.result.scoreSpread));
  assert.deepEqual(after.body.result.leaderboard.top, await top({ days: 7 }));
  // Only for the master key.
  const r = await call('recordsReport', { days: 7 });
  assert.equal(r.status, 400, r.text);
});
