// What the server tests send: REST requests to the backend that tests/backend/with-backend
// started, with the keys it exported, as the game, an attacker or the operator would send them.
'use strict';

const http = require('http');
const https = require('https');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const env = process.env;
// A connection a request: the server may close one after an error answer, and a request sent
// on it meanwhile would fail for no fault of the server's.
const agents = { 'http:': new http.Agent({ keepAlive: false }), 'https:': new https.Agent({ keepAlive: false }) };

function there() {
  return Boolean(env.GORLAX_PARSE_URL && env.GX_BACKEND_MASTER_KEY);
}

// One request. `key`: 'rest' (default), 'js', 'master' or 'none'; `session` a session token;
// `url` another base address (an instance behind the load balancer); `headers` more headers.
function request(method, route, body, { key = 'rest', session, url, headers = {}, raw } = {}) {
  const base = new URL((url || env.GORLAX_PARSE_URL) + route);
  const h = { 'X-Parse-Application-Id': env.GORLAX_PARSE_APP_ID, ...headers };
  if (key === 'rest') h['X-Parse-REST-API-Key'] = env.GORLAX_PARSE_REST_KEY;
  if (key === 'js') h['X-Parse-Javascript-Key'] = env.GORLAX_PARSE_JS_KEY;
  if (key === 'master') h['X-Parse-Master-Key'] = env.GX_BACKEND_MASTER_KEY;
  if (session) h['X-Parse-Session-Token'] = session;
  let payload;
  if (raw !== undefined) payload = raw;
  else if (body !== undefined) payload = JSON.stringify(body);
  if (payload !== undefined && !h['Content-Type']) h['Content-Type'] = 'application/json';
  const lib = base.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request(base, { method, headers: h, timeout: 20000, rejectUnauthorized: false, agent: agents[base.protocol] }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => {
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, body: json, text });
      });
    });
    req.on('timeout', () => req.destroy(new Error(`${method} ${route}: no answer in 20 s`)));
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

// A Cloud Code function: {status, body}; body.result on success, body.code/error otherwise.
function call(name, params, options) {
  return request('POST', `/1/functions/${name}`, params, options);
}

let serial = 0;
// Signs a new player up as the game does: a random user name and password, the display name.
async function signUp(name) {
  const id = `t${process.pid}x${++serial}x${Math.random().toString(36).slice(2, 10)}`;
  const password = `pw-${id}-${Math.random().toString(36).slice(2)}-0123456789abcdef`;
  const r = await request('POST', '/1/users', { username: id, password, gx_name: name });
  if (r.status !== 201) throw new Error(`sign-up of ${name} refused: ${r.text}`);
  return { id: r.body.objectId, session: r.body.sessionToken, username: id, password, name };
}

// The five fields of a game's statistics record.
function statsRecord(score = 3) {
  return { gx_score: score, gx_games_nb: 1, gx_jumps_nb: 7, gx_time_played: 1234, gx_platform: 'Other' };
}

// Runs SQL on the backend's database; answers psql's unaligned rows.
function sql(statement) {
  const psql = path.join(env.GX_BACKEND_PG_BIN, 'psql');
  return execFileSync(psql, ['-X', '-w', '-A', '-t', '-h', '127.0.0.1', '-p', env.GX_BACKEND_PG_PORT,
    '-U', 'gorlax', '-d', 'gorlax', '-v', 'ON_ERROR_STOP=1', '-c', statement],
  { env: { PGPASSFILE: env.GX_BACKEND_PGPASS }, encoding: 'utf8' }).trim();
}

// Every log the backend wrote, as one text.
function serverLogs() {
  const dir = path.join(env.GX_BACKEND_DIR, 'logs');
  return fs.readdirSync(dir).map((f) => fs.readFileSync(path.join(dir, f), 'utf8')).join('\n');
}

// Waits until `check()` holds (up to `ms`), for what the server writes a moment later.
async function eventually(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > end) return false;
    await new Promise((done) => setTimeout(done, 50));
  }
}

module.exports = { there, request, call, signUp, statsRecord, sql, serverLogs, eventually };
