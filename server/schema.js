// The backend's schema and permissions: every class a client can touch, its fields and types,
// who may do what with it, and the indexes behind every query the server runs. The server
// applies it at each start (Parse Server's schema migrations, then the SQL indexes below) and
// refuses any change to the schema while it runs; a class or field that is not here cannot be
// made by a client.
//
// Class-level permissions: {} is nobody but the master key (which the server accepts from
// loopback only); {'*': true} is anyone with the application id and a client key.
'use strict';

const nobody = {};
const anyone = { '*': true };

// Everything closed: only the master key, that is the server's own Cloud Code.
const closed = {
  find: nobody,
  count: nobody,
  get: nobody,
  create: nobody,
  update: nobody,
  delete: nobody,
  addField: nobody,
  protectedFields: { '*': [] },
};

const definitions = [
  {
    // One record per finished game, written by the game and never read back by a client.
    className: 'GX_stats',
    fields: {
      gx_score: { type: 'Number', required: true },
      gx_games_nb: { type: 'Number', required: true },
      gx_jumps_nb: { type: 'Number', required: true },
      gx_time_played: { type: 'Number', required: true },
      gx_platform: { type: 'String', required: true },
    },
    classLevelPermissions: { ...closed, create: anyone },
  },
  {
    // A player's account: anyone may sign up; a signed-in player may read and rename their own
    // record (each user is created readable and writable by itself alone), and nobody may list
    // users or read another's.
    className: '_User',
    fields: {
      gx_name: { type: 'String' },
    },
    classLevelPermissions: {
      ...closed,
      get: { requiresAuthentication: true },
      update: { requiresAuthentication: true },
      create: anyone,
      protectedFields: { '*': ['email', 'authData'] },
    },
  },
  {
    // Accepted scores, one row per verified run. Written by submitScore and read by topScores,
    // myStanding and the records report, all through SQL on the server; `best` marks each
    // player's all-time best row.
    className: 'GX_scores',
    fields: {
      user: { type: 'Pointer', targetClass: '_User' },
      name: { type: 'String' },
      score: { type: 'Number' },
      frames: { type: 'Number' },
      format: { type: 'Number' },
      sim: { type: 'String' },
      best: { type: 'Boolean' },
    },
    classLevelPermissions: closed,
  },
  // Parse Server's own classes that the game has no use for: closed, so that no client can
  // create installations or roles.
  { className: '_Installation', classLevelPermissions: closed },
  { className: '_Role', classLevelPermissions: closed },
];

// Indexes, as SQL, for what Parse Server's schema cannot say (descending and partial indexes,
// pointer columns, its own _Session table). Each names the queries it serves.
const indexes = [
  // Every request with a session token looks its session up; the server's own index-less table
  // would be read whole each time.
  'CREATE INDEX IF NOT EXISTS gx_session_token ON "_Session" ("sessionToken")',
  // Sessions of one user (logging out everywhere, a user's sessions on a password change).
  'CREATE INDEX IF NOT EXISTS gx_session_user ON "_Session" ("user")',
  // topScores and the rank of submitScore and myStanding, all time: the best rows in order.
  'CREATE INDEX IF NOT EXISTS gx_scores_best ON "GX_scores" (score DESC, "createdAt", "objectId") WHERE best',
  // A player's rows best first: their best within a window, renames, submitScore's lock step.
  'CREATE INDEX IF NOT EXISTS gx_scores_user ON "GX_scores" ("user", score DESC, "createdAt", "objectId")',
  // topScores and myStanding over the last D days; the records report's days.
  'CREATE INDEX IF NOT EXISTS gx_scores_created ON "GX_scores" ("createdAt")',
  // The records report's games per day and score spread over the last D days.
  'CREATE INDEX IF NOT EXISTS gx_stats_created ON "GX_stats" ("createdAt")',
];

module.exports = { definitions, indexes };
