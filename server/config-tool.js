// Makes the backend's secret files for scripts/backend and the tests, so that no key passes
// through a command line or an environment variable. Every file it writes is mode 0600.
//
//   node config-tool.js keys FILE             makes FILE (if missing): the application id, the
//                                             client keys, the master key, the database password
//   node config-tool.js get FILE FIELD        prints one field of FILE
//   node config-tool.js pwfile FILE OUT       writes the database password alone (for initdb)
//   node config-tool.js pgpass FILE OUT PORT  writes a PostgreSQL password file for 127.0.0.1:PORT
//   node config-tool.js instance FILE OUT PORT PG_PORT LOG_LEVEL VERIFIER [ARG...]
//                                             writes one instance's configuration for index.js
'use strict';

const crypto = require('crypto');
const fs = require('fs');

function fail(message) {
  process.stderr.write(`config-tool: ${message}\n`);
  process.exit(1);
}

// 40 upper- and lower-case letters and digits, the form of the application id and the keys.
function key() {
  const chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  let s = '';
  while (s.length < 40) {
    for (const b of crypto.randomBytes(64)) {
      if (b < 248 && s.length < 40) s += chars[b % 62];  // 248 = 4 * 62: no bias
    }
  }
  return s;
}

function writeSecret(file, text) {
  const fd = fs.openSync(file, 'w', 0o600);
  fs.fchmodSync(fd, 0o600);
  fs.writeSync(fd, text);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
}

function readKeys(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
}

const [command, file, ...args] = process.argv.slice(2);
if (!file) fail('usage: config-tool.js keys|get|pwfile|pgpass|instance FILE ...');

if (command === 'keys') {
  if (fs.existsSync(file)) process.exit(0);
  const keys = {
    appId: key(),
    javascriptKey: key(),
    restAPIKey: key(),
    masterKey: key(),
    databasePassword: key(),
  };
  writeSecret(file, JSON.stringify(keys, null, 2) + '\n');
} else if (command === 'get') {
  const value = readKeys(file)[args[0]];
  if (typeof value !== 'string') fail(`${file} has no ${args[0]}`);
  process.stdout.write(value + '\n');
} else if (command === 'pwfile') {
  writeSecret(args[0], readKeys(file).databasePassword + '\n');
} else if (command === 'pgpass') {
  const [out, port] = args;
  writeSecret(out, `127.0.0.1:${port}:*:gorlax:${readKeys(file).databasePassword}\n`);
} else if (command === 'instance') {
  const [out, port, pgPort, logLevel, verifier, ...verifierArgs] = args;
  if (!verifier) fail('usage: config-tool.js instance FILE OUT PORT PG_PORT LOG_LEVEL VERIFIER [ARG...]');
  const keys = readKeys(file);
  const config = {
    appId: keys.appId,
    masterKey: keys.masterKey,
    restAPIKey: keys.restAPIKey,
    javascriptKey: keys.javascriptKey,
    databaseURI: `postgres://gorlax:${keys.databasePassword}@127.0.0.1:${pgPort}/gorlax`,
    port: Number(port),
    host: '127.0.0.1',
    serverURL: `http://127.0.0.1:${port}/1`,
    logLevel,
    // Absolute: the workers start in / .
    verifier: { path: require('path').resolve(verifier), args: verifierArgs.length ? verifierArgs : ['--verify-proofs'] },
  };
  // Sizes that scripts/backend may tune (not secrets): verifier workers, their time limit, the
  // database connections of one instance.
  const number = (name) => (process.env[name] ? Number(process.env[name]) : undefined);
  if (number('GX_BACKEND_VERIFIERS')) config.verifier.workers = number('GX_BACKEND_VERIFIERS');
  if (number('GX_BACKEND_VERIFY_MS')) config.verifier.timeoutMs = number('GX_BACKEND_VERIFY_MS');
  if (number('GX_BACKEND_DB_POOL')) config.databasePoolSize = number('GX_BACKEND_DB_POOL');
  writeSecret(out, JSON.stringify(config, null, 2) + '\n');
} else {
  fail(`unknown command ${command}`);
}
