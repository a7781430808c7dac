// Talks to the local Parse Server started by backend.sh, with the address and keys from the
// environment (GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_REST_KEY, and the master key
// from GX_BACKEND_MASTER_KEY or else from the keys file GX_BACKEND_KEYS).
//
//   node rest.js wait-health                      waits until the server answers /1/health
//   node rest.js create-class NAME FIELD:TYPE...  creates a class with the master key
//   node rest.js master METHOD PATH [JSON]        a request with the master key; prints the answer
//   node rest.js rest METHOD PATH [JSON]          the same with the REST key, as the game sends it
//   node rest.js watch CLASS                      prints each new record of the class as it comes
//
// Prints the answer's JSON body on standard output and exits 0 on a 2xx status, 1 otherwise
// (the status and body then go to standard error).
'use strict';

const base = process.env.GORLAX_PARSE_URL;
const appId = process.env.GORLAX_PARSE_APP_ID;

function fail(message) {
  process.stderr.write(`rest.js: ${message}\n`);
  process.exit(1);
}

// HTTPS to this machine's own nginx, whose certificate names the public address, not 127.0.0.1.
function loopbackHttps(url, method, headers, body) {
  return new Promise((resolve, reject) => {
    const req = require('https').request(url, { method, headers, rejectUnauthorized: false, timeout: 10000 }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', reject);
    req.end(body);
  });
}

async function request(method, path, body, keyHeader) {
  const headers = { 'X-Parse-Application-Id': appId, ...keyHeader };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const url = new URL(base + path);
  if (url.protocol === 'https:' && ['127.0.0.1', '[::1]', 'localhost'].includes(url.hostname)) {
    return loopbackHttps(url, method, headers, body);
  }
  const res = await fetch(base + path, {
    method,
    headers,
    body: body === undefined ? undefined : body,
    signal: AbortSignal.timeout(10000),
  });
  const text = await res.text();
  return { status: res.status, text };
}

function masterKey() {
  if (process.env.GX_BACKEND_MASTER_KEY) return process.env.GX_BACKEND_MASTER_KEY;
  try {
    return JSON.parse(require('fs').readFileSync(process.env.GX_BACKEND_KEYS, 'utf8')).masterKey;
  } catch {
    fail('no master key: GX_BACKEND_MASTER_KEY or a readable GX_BACKEND_KEYS must be set');
  }
}

function keyFor(kind) {
  if (kind === 'master') return { 'X-Parse-Master-Key': masterKey() };
  if (kind === 'rest') return { 'X-Parse-REST-API-Key': process.env.GORLAX_PARSE_REST_KEY };
  fail(`unknown key kind ${kind}`);
}

function alive(pid) {
  if (!pid) return true;
  try {
    process.kill(Number(pid), 0);
    return true;
  } catch {
    return false;
  }
}

async function waitHealth() {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (!alive(process.env.GX_BACKEND_PARSE_PID)) fail('the server has stopped');
    try {
      const r = await request('GET', '/1/health', undefined, {});
      if (r.status === 200 && JSON.parse(r.text).status === 'ok') return;
    } catch {
      // not listening yet
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  fail('no answer on /1/health within 60 s');
}

async function watch(name) {
  let since = new Date(0).toISOString();
  for (;;) {
    try {
      const where = encodeURIComponent(JSON.stringify({ createdAt: { $gt: { __type: 'Date', iso: since } } }));
      const r = await request('GET', `/1/classes/${name}?order=createdAt&limit=100&where=${where}`,
        undefined, keyFor('master'));
      if (r.status === 200) {
        for (const record of JSON.parse(r.text).results) {
          process.stdout.write(JSON.stringify(record) + '\n');
          since = record.createdAt;
        }
      }
    } catch {
      // the server is stopping
    }
    await new Promise((done) => setTimeout(done, 1000));
  }
}

async function main() {
  if (!base || !appId) fail('GORLAX_PARSE_URL and GORLAX_PARSE_APP_ID must be set');
  const [command, ...args] = process.argv.slice(2);
  let r;
  if (command === 'wait-health') {
    await waitHealth();
    return;
  } else if (command === 'watch') {
    await watch(args[0]);
    return;
  } else if (command === 'create-class') {
    const [name, ...fields] = args;
    const schema = { className: name, fields: {} };
    for (const f of fields) {
      const [field, type] = f.split(':');
      schema.fields[field] = { type };
    }
    r = await request('POST', `/1/schemas/${name}`, JSON.stringify(schema), keyFor('master'));
  } else if (command === 'master' || command === 'rest') {
    const [method, path, body] = args;
    if (!method || !path) fail(`usage: rest.js ${command} METHOD PATH [JSON]`);
    r = await request(method, path, body, keyFor(command));
  } else {
    fail(`unknown command ${command}`);
  }
  process.stdout.write(r.text + '\n');
  if (r.status < 200 || r.status >= 300) {
    process.stderr.write(`rest.js: status ${r.status}: ${r.text}\n`);
    process.exit(1);
  }
}

main().catch((e) => fail(e.message));
