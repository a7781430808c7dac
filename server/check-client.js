// Checks that no client build holds a secret of the backend's: the master key or the database
// password of a keys file, in any of the given files (a desktop binary, gorlax.wasm, a package).
// Exit status 0 when none does, 1 naming each file that holds one.
//
//   node server/check-client.js KEYS FILE...     (KEYS: the backend's keys.json)
'use strict';

const fs = require('fs');

const [keysFile, ...files] = process.argv.slice(2);
if (!keysFile || files.length === 0) {
  process.stderr.write('usage: node server/check-client.js KEYS FILE...\n');
  process.exit(2);
}
const keys = JSON.parse(fs.readFileSync(keysFile, 'utf8'));
const secrets = { 'the master key': keys.masterKey, 'the database password': keys.databasePassword };
let found = 0;
for (const file of files) {
  const bytes = fs.readFileSync(file);
  for (const [what, value] of Object.entries(secrets)) {
    // As text, and as the UTF-16 some toolchains store strings in.
    const forms = [Buffer.from(value, 'utf8'), Buffer.from(value, 'utf16le')];
    if (forms.some((f) => bytes.includes(f))) {
      process.stdout.write(`${file} holds ${what}\n`);
      found++;
    }
  }
}
process.exit(found ? 1 : 0);
