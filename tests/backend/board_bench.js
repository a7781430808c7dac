// What the leaderboard's reads cost on a big table: fills GX_scores of a fresh backend with
// ROWS scores of PLAYERS players over the last 30 days (straight into PostgreSQL), then times
// topScores (all time and 7 days), myStanding of a player near the bottom, and submitScore's
// store-and-rank step, through the server. Run by hand, against a throwaway backend:
//
//   tests/backend/with-backend node tests/backend/board_bench.js [ROWS] [PLAYERS]
'use strict';

const { call, signUp, sql } = require('./client');

async function timed(what, runs, body) {
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    await body();
    ms.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  ms.sort((a, b) => a - b);
  console.log(`${what.padEnd(44)} median ${ms[Math.floor(runs / 2)].toFixed(1)} ms, max ${ms[runs - 1].toFixed(1)} ms (${runs} runs)`);
}

async function main() {
  const rows = Number(process.argv[2] || 1000000);
  const players = Number(process.argv[3] || 100000);
  const me = await signUp('Bench Player');
  // Rows of made-up players, and a low best of the bench player's own.
  sql(`INSERT INTO "GX_scores" ("objectId", "createdAt", "updatedAt", "_rperm", "_wperm", "user", name, score,
                                frames, format, sim, best)
       SELECT 'b' || g, now() - random() * interval '30 days', now(), '{}', '{}', 'p' || (g % ${players}),
              'P' || (g % ${players}), floor(random() * random() * 500), 3600, 1, 'bench', false
         FROM generate_series(1, ${rows}) AS g`);
  sql(`UPDATE "GX_scores" SET best = true WHERE "objectId" IN (
         SELECT DISTINCT ON ("user") "objectId" FROM "GX_scores"
          ORDER BY "user", score DESC, "createdAt", "objectId")`);
  sql(`INSERT INTO "GX_scores" ("objectId", "createdAt", "updatedAt", "_rperm", "_wperm", "user", name, score,
                                frames, format, sim, best)
       VALUES ('mine', now(), now(), '{}', '{}', '${me.id}', 'Bench Player', 1, 3600, 1, 'bench', true)`);
  sql('ANALYZE "GX_scores"');
  console.log(`GX_scores: ${sql('SELECT count(*) FROM "GX_scores"')} rows, ` +
    `${sql('SELECT count(*) FROM "GX_scores" WHERE best')} players`);
  await timed('topScores, all time, limit 10', 20, () => call('topScores', { limit: 10 }));
  await timed('topScores, all time, limit 100', 20, () => call('topScores', { limit: 100 }));
  await timed('topScores, last 7 days, limit 10', 10, () => call('topScores', { limit: 10, days: 7 }));
  await timed('myStanding near the bottom, all time', 10, () => call('myStanding', {}, { session: me.session }));
  await timed('myStanding near the bottom, last 7 days', 10, () => call('myStanding', { days: 7 }, { session: me.session }));
  await timed('topScores, all time, limit 1 (the floor)', 20, () => call('topScores', { limit: 1 }));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
