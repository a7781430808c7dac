// Starts one instance of the Gorlax backend: Parse Server on PostgreSQL with the game's schema and
// permissions (schema.js), its Cloud Code (cloud/main.js) and a pool of proof verifiers.
//
//   node server/index.js CONFIG.json
//
// CONFIG.json holds the master key and the database password, so it must be readable by its
// owner alone (mode 0600); nothing secret goes on a command line or in the environment. Its
// fields:
//   appId, masterKey, restAPIKey, javascriptKey   the application id and keys
//   databaseURI                                   postgres://USER:PASSWORD@HOST:PORT/DB
//   port, host                                    where to listen (default 1337 on 127.0.0.1)
//   serverURL                                     this instance's own address, ending in /1
//   verifier: {path, args, workers, timeoutMs, maxWaiting}
//                                                 the proof verifier (default args
//                                                 ["--verify-proofs"], 2 workers, 5000 ms)
//   logLevel                                      error, warn, info (default) or verbose
//   trustProxy                                    whose X-Forwarded-For to believe, in
//                                                 Express's terms (default "loopback": the
//                                                 load balancer on this machine)
//   databasePoolSize                              connections to PostgreSQL (default 10)
// The master key is honoured only from 127.0.0.1 and ::1.
'use strict';

const fs = require('fs');
const path = require('path');
// Logs go to standard output (scripts/backend keeps them in DIR/logs), not to files of Parse
// Server's own in the working folder, unless the configuration names a logsFolder.
if (!process.env.PARSE_SERVER_LOGS_FOLDER) process.env.PARSE_SERVER_LOGS_FOLDER = 'null';
const { ParseServer } = require('parse-server');
const logging = require('parse-server/lib/logger');
const PostgresStorageAdapter =
  require('parse-server/lib/Adapters/Storage/Postgres/PostgresStorageAdapter').default;
const schema = require('./schema');
const cloud = require('./cloud/main');
const { VerifierPool } = require('./verifier_pool');

// Stores no file: uploads are off for every client, and nothing of the game's is a file.
class NoFiles {
  createFile() {
    return Promise.reject(new Error('this server stores no files'));
  }
  deleteFile() {
    return Promise.reject(new Error('this server stores no files'));
  }
  getFileData() {
    return Promise.reject(new Error('this server stores no files'));
  }
  getFileLocation() {
    return '';
  }
}

function fail(message) {
  process.stderr.write(`gorlax backend: ${message}\n`);
  process.exit(1);
}

function readConfig(file) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
  if ((stat.mode & 0o077) !== 0) {
    fail(`${file} holds the master key and must be readable by its owner alone (chmod 600 ${file})`);
  }
  let config;
  try {
    config = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    fail(`${file} is not JSON: ${e.message}`);
  }
  for (const key of ['appId', 'masterKey', 'restAPIKey', 'javascriptKey', 'databaseURI', 'serverURL']) {
    if (typeof config[key] !== 'string' || config[key] === '') fail(`${file} has no ${key}`);
  }
  if (!config.verifier || typeof config.verifier.path !== 'string') {
    fail(`${file} names no verifier (verifier.path: the game's binary, run as PATH --verify-proofs)`);
  }
  return config;
}

// Parse Server's logger as configured at its start (the module's export changes then); our own
// lines carry the time, for the operator who reads them.
const stamp = (message) => `${new Date().toISOString()} ${message}`;
const logger = {
  info: (message) => logging.logger.info(stamp(message)),
  warn: (message) => logging.logger.warn(stamp(message)),
  error: (message) => logging.logger.error(stamp(message)),
};

async function main() {
  const file = process.argv[2];
  if (!file || process.argv.length > 3) fail('usage: node server/index.js CONFIG.json');
  const config = readConfig(path.resolve(file));

  const pool = new VerifierPool(config.verifier, logger);
  const adapter = new PostgresStorageAdapter({
    uri: config.databaseURI,
    collectionPrefix: '',
    databaseOptions: { max: config.databasePoolSize || 10 },
  });
  // The leaderboard's reads and writes are SQL on the same connections as Parse Server's own.
  const db = adapter._client;

  const options = {
    appId: config.appId,
    masterKey: config.masterKey,
    restAPIKey: config.restAPIKey,
    javascriptKey: config.javascriptKey,
    databaseAdapter: adapter,
    filesAdapter: new NoFiles(),
    serverURL: config.serverURL,
    port: config.port || 1337,
    host: config.host || '127.0.0.1',
    mountPath: '/1',
    masterKeyIps: ['127.0.0.1', '::1'],
    maintenanceKeyIps: [],
    trustProxy: config.trustProxy === undefined ? 'loopback' : config.trustProxy,
    allowClientClassCreation: false,
    enableAnonymousUsers: false,
    enforcePrivateUsers: true,
    fileUpload: { enableForPublic: false, enableForAnonymousUser: false, enableForAuthenticatedUser: false },
    // Every request body: a proof is at most 256 KiB, the rest is small.
    maxUploadSize: '1mb',
    enableInsecureAuthAdapters: false,
    encodeParseObjectInCloudFunction: true,
    mountGraphQL: false,
    mountPlayground: false,
    schema: {
      definitions: schema.definitions,
      lockSchemas: true,
      strict: true,
      keepUnknownIndexes: true,
    },
    cloud: (Parse) => cloud.install(Parse, { db, pool, log: logger }),
    logLevel: config.logLevel || 'info',
    logsFolder: config.logsFolder || null,
    // Cloud Code logs its own lines: no proofs, user records or results in the log.
    logLevels: {
      cloudFunctionSuccess: 'silent',
      cloudFunctionError: 'silent',
      triggerBeforeSuccess: 'silent',
      triggerBeforeError: 'silent',
      triggerAfter: 'silent',
    },
    verifyServerUrl: false,
  };

  let api;
  try {
    api = await ParseServer.startApp(options);
  } catch (e) {
    pool.stop();
    fail(`Parse Server did not start: ${e.message || e}`);
  }
  // An instance that cannot reach its database is of no use behind the load balancer.
  if (api.config.state !== 'ok') fail('Parse Server did not start');
  try {
    await db.tx('gx-indexes', async (t) => {
      // Instances starting side by side make the indexes one at a time.
      await t.any('SELECT pg_advisory_xact_lock(hashtext($1))', ['gorlax-indexes']);
      for (const sql of schema.indexes) await t.none(sql);
    });
  } catch (e) {
    fail(`cannot make the indexes: ${e.message}`);
  }
  logger.info(`gorlax backend listening on ${options.host}:${options.port} (pid ${process.pid})`);

  const stop = () => {
    pool.stop();
    setTimeout(() => process.exit(0), 3000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main();
