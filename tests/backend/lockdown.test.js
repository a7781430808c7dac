// The locked-down backend against the real Parse Server: what anyone holding the client keys
// that every build ships (the application id, the REST key, the browser key) may do, and the
// attacks they must not get through. Run by tests/backend/with-backend (ctest does).
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const os = require('os');
const { execFileSync } = require('child_process');
const { there, request, call, signUp, statsRecord, serverLogs } = require('./client');

const skip = there() ? false : 'no backend: run through tests/backend/with-backend';

// Parse's refusals: a permission error, an object that is "not found" for this caller, an
// unauthorized key, a forbidden operation, a required session.
function refused(r, what) {
  assert.ok(r.status >= 400 && r.status < 500, `${what} went through: ${r.status} ${r.text}`);
}

let record; // a statistics record stored by the game's way, for the attacks to aim at
let alice;
let bob;

before(async () => {
  if (skip) return;
  const r = await request('POST', '/1/classes/GX_stats', statsRecord(41));
  assert.equal(r.status, 201, r.text);
  record = r.body.objectId;
  alice = await signUp('Alice');
  bob = await signUp('Bob');
});

test('a game stores its statistics record with either client key', { skip }, async () => {
  for (const key of ['rest', 'js']) {
    const r = await request('POST', '/1/classes/GX_stats', statsRecord(5), { key });
    assert.equal(r.status, 201, `${key}: ${r.text}`);
    assert.deepEqual(Object.keys(r.body).sort(), ['createdAt', 'objectId']);
  }
});

test('the attacks of a client with the shipped keys are refused', { skip }, async () => {
  const five = statsRecord(1);
  const attacks = [
    ['read all records', 'GET', '/1/classes/GX_stats'],
    ['count the records', 'GET', '/1/classes/GX_stats?count=1&limit=0'],
    ['read one record', 'GET', `/1/classes/GX_stats/${record}`],
    ['raise a score', 'PUT', `/1/classes/GX_stats/${record}`, { gx_score: 999999999 }],
    ['delete a record', 'DELETE', `/1/classes/GX_stats/${record}`],
    ['add a column', 'POST', '/1/classes/GX_stats', { evil: 'x' }],
    ['add a column beside the five', 'POST', '/1/classes/GX_stats', { ...five, evil: 'x' }],
    ['store a field of another type', 'POST', '/1/classes/GX_stats', { ...five, gx_score: 'lots' }],
    ['store a record without its five fields', 'POST', '/1/classes/GX_stats', { gx_score: 3 }],
    ['query by aggregate', 'GET', '/1/aggregate/GX_stats?group=%7B%22objectId%22%3Anull%7D'],
    ['create a class', 'POST', '/1/classes/Evil', { a: 1 }],
    ['create a class through the schema', 'POST', '/1/schemas/Evil', { className: 'Evil' }],
    ['add a field through the schema', 'PUT', '/1/schemas/GX_stats', { fields: { evil: { type: 'String' } } }],
    ['read the schema', 'GET', '/1/schemas'],
    ['read the leaderboard', 'GET', '/1/classes/GX_scores'],
    ['write the leaderboard', 'POST', '/1/classes/GX_scores', { name: 'Cheat', score: 999999 }],
    ['list the users', 'GET', '/1/users'],
    ['list the users as a class', 'GET', '/1/classes/_User'],
    ['read a user', 'GET', `/1/users/${alice.id}`],
    ['rename a user', 'PUT', `/1/users/${alice.id}`, { gx_name: 'Mallory' }],
    ['sign up without a password', 'POST', '/1/users', { authData: { anonymous: { id: 'a1b2c3' } } }],
    ['register an installation', 'POST', '/1/installations', { deviceType: 'android', installationId: 'f00d' }],
    ['create a role', 'POST', '/1/roles', { name: 'admins', ACL: {} }],
    ['upload a file', 'POST', '/1/files/evil.txt', undefined, 'not a game file'],
    ['run the operator report', 'POST', '/1/functions/recordsReport', {}],
    ['send a push', 'POST', '/1/push', { where: {}, data: { alert: 'x' } }],
  ];
  for (const key of ['rest', 'js']) {
    for (const [what, method, route, body, raw] of attacks) {
      const headers = raw === undefined ? {} : { 'Content-Type': 'text/plain' };
      refused(await request(method, route, body, { key, raw, headers }), `${what} (${key} key)`);
    }
  }
  // Signed in makes no difference, nor does a batch.
  for (const [what, method, route, body] of attacks) {
    if (what === 'rename a user' || what.startsWith('sign up')) continue;
    refused(await request(method, route, body, { session: bob.session }), `${what} (signed in)`);
  }
  const batch = await request('POST', '/1/batch', {
    requests: [
      { method: 'PUT', path: `/1/classes/GX_stats/${record}`, body: { gx_score: 999999999 } },
      { method: 'DELETE', path: `/1/classes/GX_stats/${record}` },
      { method: 'POST', path: '/1/classes/GX_scores', body: { score: 1 } },
    ],
  });
  // Refused whole (this Parse Server fails such a batch with status 500) or item by item.
  if (batch.status === 200) {
    for (const item of batch.body) assert.ok(item.error, `a batched attack went through: ${JSON.stringify(item)}`);
  } else {
    assert.ok(batch.status >= 400, batch.text);
  }

  // Nothing changed: the record and the schema are as they were.
  const kept = await request('GET', `/1/classes/GX_stats/${record}`, undefined, { key: 'master' });
  assert.equal(kept.status, 200, kept.text);
  assert.equal(kept.body.gx_score, 41);
  const schema = await request('GET', '/1/schemas/GX_stats', undefined, { key: 'master' });
  const fields = Object.keys(schema.body.fields).filter((f) => f.startsWith('gx_') || f === 'evil');
  assert.deepEqual(fields.sort(), ['gx_games_nb', 'gx_jumps_nb', 'gx_platform', 'gx_score', 'gx_time_played']);
  const classes = await request('GET', '/1/schemas', undefined, { key: 'master' });
  assert.ok(!classes.body.results.some((c) => c.className === 'Evil'));
  const board = await request('GET', '/1/classes/GX_scores', undefined, { key: 'master' });
  assert.ok(!board.body.results.some((r) => r.name === 'Cheat'));
});

test('the schema in force is the schema file', { skip }, async () => {
  const { definitions } = require('../../server/schema');
  const r = await request('GET', '/1/schemas', undefined, { key: 'master' });
  assert.equal(r.status, 200, r.text);
  for (const def of definitions) {
    const live = r.body.results.find((c) => c.className === def.className);
    assert.ok(live, `${def.className} missing`);
    const expected = { ...def.classLevelPermissions, addField: {} };
    assert.deepEqual(live.classLevelPermissions, expected, def.className);
    for (const [field, declared] of Object.entries(def.fields || {})) {
      assert.equal(live.fields[field].type, declared.type, `${def.className}.${field}`);
    }
  }
  // Locked while running, even for the master key.
  const change = await request('PUT', '/1/schemas/GX_stats', { fields: { extra: { type: 'String' } } },
    { key: 'master' });
  refused(change, 'a schema change while running');
});

test('display names: the server takes 3 to 16 letters, digits, spaces, - or _ only', { skip }, async () => {
  const good = ['Rex', 'Dino 2', 'a-b_c', 'SIXTEEN_chars_16', '  x', '0123456789'];
  const bad = [
    ['too short', 'ab'],
    ['too long', 'seventeen chars x'],
    ['only spaces', '    '],
    ['empty', ''],
    ['punctuation', 'bad!name'],
    ['not ASCII', 'naïve'],
    ['a tab', 'tab\there'],
    ['a newline', 'two\nlines'],
    ['a number', 12345],
    ['missing', undefined],
  ];
  for (const name of good) {
    const r = await request('POST', '/1/users', {
      username: `good${process.pid}${Math.random().toString(36).slice(2)}`, password: 'p'.repeat(32), gx_name: name,
    });
    assert.equal(r.status, 201, `${JSON.stringify(name)} refused: ${r.text}`);
  }
  for (const [what, name] of bad) {
    const r = await request('POST', '/1/users', {
      username: `bad${process.pid}${Math.random().toString(36).slice(2)}`, password: 'p'.repeat(32), gx_name: name,
    });
    assert.equal(r.status, 400, `${what} accepted: ${r.text}`);
    assert.equal(r.body.code, 142, what);
    assert.match(r.body.error, /^gx_name must be 3 to 16 letters, digits, spaces, - or _/, what);
  }
  // A rename is checked the same way, and only the player's own.
  const carol = await signUp('Carol');
  assert.equal((await request('PUT', `/1/users/${carol.id}`, { gx_name: 'Carol 2' }, { session: carol.session })).status, 200);
  const worse = await request('PUT', `/1/users/${carol.id}`, { gx_name: 'x' }, { session: carol.session });
  assert.equal(worse.body.code, 142, worse.text);
  const unset = await request('PUT', `/1/users/${carol.id}`, { gx_name: { __op: 'Delete' } }, { session: carol.session });
  assert.equal(unset.body.code, 142, unset.text);
  refused(await request('PUT', `/1/users/${carol.id}`, { gx_name: 'Mallory' }, { session: bob.session }),
    'renaming another player');
  const me = await request('GET', '/1/users/me', undefined, { session: carol.session });
  assert.equal(me.body.gx_name, 'Carol 2');
});

test('a player sees their own account only', { skip }, async () => {
  const me = await request('GET', '/1/users/me', undefined, { session: alice.session });
  assert.equal(me.status, 200, me.text);
  assert.equal(me.body.objectId, alice.id);
  const own = await request('GET', `/1/users/${alice.id}`, undefined, { session: alice.session });
  assert.equal(own.status, 200, own.text);
  refused(await request('GET', `/1/users/${bob.id}`, undefined, { session: alice.session }), 'reading another user');
  refused(await request('GET', '/1/users', undefined, { session: alice.session }), 'listing users');
  refused(await request('DELETE', `/1/users/${bob.id}`, undefined, { session: alice.session }), 'deleting a user');
  const sessions = await request('GET', '/1/sessions', undefined, { session: alice.session });
  assert.equal(sessions.status, 200, sessions.text);
  assert.ok(sessions.body.results.every((s) => s.user.objectId === alice.id), sessions.text);
  // The log-in of the contract works.
  const login = await request('POST', '/1/login', { username: alice.username, password: alice.password });
  assert.equal(login.status, 200, login.text);
});

test('the master key counts from loopback only', { skip }, async () => {
  const local = await request('GET', '/1/classes/GX_stats?limit=1', undefined, { key: 'master' });
  assert.equal(local.status, 200, local.text);
  // What the load balancer says of a client elsewhere: the instance honours it and refuses.
  const instance = process.env.GX_BACKEND_INSTANCE_URLS.split(' ')[0];
  for (const from of ['203.0.113.7', '10.1.2.3', '2001:db8::5']) {
    const r = await request('GET', '/1/classes/GX_stats?limit=1', undefined,
      { key: 'master', url: instance, headers: { 'X-Forwarded-For': from } });
    assert.equal(r.status, 403, `master key from ${from}: ${r.text}`);
  }
  // Nor does it work slipped into the body as the JavaScript SDK sends keys.
  const body = await request('POST', '/1/classes/GX_stats', undefined, {
    key: 'none', url: instance, headers: { 'X-Forwarded-For': '203.0.113.7', 'Content-Type': 'text/plain' },
    raw: JSON.stringify({ _method: 'GET', _ApplicationId: process.env.GORLAX_PARSE_APP_ID,
      _MasterKey: process.env.GX_BACKEND_MASTER_KEY }),
  });
  refused(body, 'the master key in the body from elsewhere');
});

test('no secret is in a log, a command line or a file others can read', { skip }, async () => {
  const keys = JSON.parse(fs.readFileSync(process.env.GX_BACKEND_KEYS, 'utf8'));
  const secrets = {
    'the master key': keys.masterKey,
    'the database password': keys.databasePassword,
    "a player's password": alice.password,
    "a player's session": alice.session,
  };
  const logs = serverLogs();
  for (const [what, value] of Object.entries(secrets)) assert.ok(!logs.includes(value), `${what} is in the logs`);
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmdline;
    try {
      cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    for (const [what, value] of Object.entries(secrets)) {
      assert.ok(!cmdline.includes(value), `${what} is on the command line of process ${pid}`);
    }
  }
  const dir = process.env.GX_BACKEND_DIR;
  const holders = [process.env.GX_BACKEND_KEYS, process.env.GX_BACKEND_PGPASS,
    ...fs.readdirSync(path.join(dir, 'run')).filter((f) => f.endsWith('.json')).map((f) => path.join(dir, 'run', f))];
  for (const file of holders) {
    assert.equal(fs.statSync(file).mode & 0o777, 0o600, `${file} is not 0600`);
  }
  assert.equal(fs.statSync(path.join(dir, 'run')).mode & 0o077, 0, 'run/ is open to others');
});

test('no client build holds the master key', { skip }, () => {
  const check = path.join(__dirname, '../../server/check-client.js');
  const run = (files) => {
    try {
      execFileSync(process.execPath, [check, process.env.GX_BACKEND_KEYS, ...files], { encoding: 'utf8' });
      return { status: 0, out: '' };
    } catch (e) {
      return { status: e.status, out: e.stdout };
    }
  };
  // The check finds a key hidden in a binary...
  const keys = JSON.parse(fs.readFileSync(process.env.GX_BACKEND_KEYS, 'utf8'));
  const planted = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-check-')), 'client.bin');
  fs.writeFileSync(planted, Buffer.concat([Buffer.from([0, 1, 2, 255]), Buffer.from(keys.masterKey), Buffer.alloc(64)]));
  assert.deepEqual(run([planted]), { status: 1, out: `${planted} holds the master key\n` });
  fs.rmSync(path.dirname(planted), { recursive: true });
  // ...and none in the game as built (ctest names it).
  const builds = (process.env.GX_CLIENT_BUILDS || '').split(' ').filter(Boolean);
  if (builds.length) assert.deepEqual(run(builds), { status: 0, out: '' });
});
