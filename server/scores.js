// The leaderboard's rows in PostgreSQL: class GX_scores, one row per accepted score, each
// player's all-time best marked `best`. Best first means the higher score, then the earlier one
// (then the row id, so that the order is total). Only the server's Cloud Code calls these.
'use strict';

const crypto = require('crypto');

// The form of Parse Server's own object ids: 10 letters and digits.
function newObjectId() {
  const chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const bytes = crypto.randomBytes(10);
  let id = '';
  for (const b of bytes) id += chars[b % 62];
  return id;
}

// The window's lower bound, or null for all time.
function since(days) {
  return days ? new Date(Date.now() - days * 86400000) : null;
}

// How many players have a row in the window that beats `row`: its rank less one.
async function playersAhead(t, row, days) {
  const from = since(days);
  const ahead = await t.one(
    `SELECT count(DISTINCT "user")::int AS n FROM "GX_scores"
      WHERE ${from ? '"createdAt" >= $4' : 'best'}
        AND (score > $1 OR (score = $1 AND ("createdAt", "objectId") < ($2, $3)))`,
    [row.score, row.createdAt, row.objectId, from]);
  return ahead.n;
}

// Stores an accepted score and answers the player's all-time best and rank. One submission of a
// player at a time (a transaction-long lock on the player), so that exactly one of their rows
// stays marked best; the row's time is taken once the lock is held (not the transaction's
// start), so that of two equal scores the one marked best is also the earlier.
async function addScore(db, { userId, name, score, frames, format, sim }) {
  return db.tx('gx-add-score', async (t) => {
    await t.any('SELECT pg_advisory_xact_lock(hashtext($1))', ['GX_scores/' + userId]);
    const prev = await t.oneOrNone(
      'SELECT "objectId", score, "createdAt" FROM "GX_scores" WHERE "user" = $1 AND best', [userId]);
    const better = !prev || score > prev.score;
    const row = await t.one(
      `INSERT INTO "GX_scores" ("objectId", "createdAt", "updatedAt", "_rperm", "_wperm",
                                "user", name, score, frames, format, sim, best)
       VALUES ($1, clock_timestamp(), clock_timestamp(), '{}', '{}', $2, $3, $4, $5, $6, $7, $8)
       RETURNING "objectId", score, "createdAt"`,
      [newObjectId(), userId, name, score, frames, format, sim, better]);
    if (better && prev) {
      await t.none('UPDATE "GX_scores" SET best = false, "updatedAt" = now() WHERE "objectId" = $1',
        [prev.objectId]);
    }
    const best = better ? row : prev;
    return { best: best.score, rank: 1 + (await playersAhead(t, best, null)) };
  });
}

// The top `limit` players, best first, each with their best score (within the last `days`
// days when given).
async function topScores(db, limit, days) {
  const from = since(days);
  if (!from) {
    return db.any(
      `SELECT name, score FROM "GX_scores" WHERE best
        ORDER BY score DESC, "createdAt", "objectId" LIMIT $1`, [limit]);
  }
  return db.any(
    `SELECT name, score FROM (
       SELECT DISTINCT ON ("user") name, score, "createdAt", "objectId" FROM "GX_scores"
        WHERE "createdAt" >= $2 ORDER BY "user", score DESC, "createdAt", "objectId") AS b
      ORDER BY score DESC, "createdAt", "objectId" LIMIT $1`, [limit, from]);
}

// A player's best (within the last `days` days when given) and rank, or nulls.
async function standing(db, userId, days) {
  const from = since(days);
  return db.task('gx-standing', async (t) => {
    const row = await t.oneOrNone(
      `SELECT "objectId", score, "createdAt" FROM "GX_scores"
        WHERE "user" = $1 AND ${from ? '"createdAt" >= $2' : 'best'}
        ORDER BY score DESC, "createdAt", "objectId" LIMIT 1`, [userId, from]);
    if (!row) return { best: null, rank: null };
    return { best: row.score, rank: 1 + (await playersAhead(t, row, days)) };
  });
}

// A rename shows on every row of the player's.
async function rename(db, userId, name) {
  await db.none('UPDATE "GX_scores" SET name = $2 WHERE "user" = $1 AND name IS DISTINCT FROM $2',
    [userId, name]);
}

// For the operator: games per day and by platform, the spread of scores, the top players.
async function report(db, days) {
  const from = since(days);
  return db.task('gx-report', async (t) => {
    const perDay = await t.any(
      `SELECT to_char(date_trunc('day', "createdAt" AT TIME ZONE 'UTC'), 'YYYY-MM-DD') AS day,
              count(*)::int AS games,
              count(*) FILTER (WHERE gx_platform = 'Other')::int AS other,
              count(*) FILTER (WHERE gx_platform = 'Android')::int AS android,
              count(*) FILTER (WHERE gx_platform = 'iOS')::int AS ios
         FROM "GX_stats" WHERE "createdAt" >= $1 GROUP BY 1 ORDER BY 1`, [from]);
    const spread = await t.one(
      `SELECT count(*)::int AS games, coalesce(avg(gx_score), 0)::float AS mean,
              percentile_disc(0.5) WITHIN GROUP (ORDER BY gx_score) AS p50,
              percentile_disc(0.9) WITHIN GROUP (ORDER BY gx_score) AS p90,
              percentile_disc(0.99) WITHIN GROUP (ORDER BY gx_score) AS p99,
              max(gx_score) AS max,
              coalesce(avg(gx_time_played), 0)::float AS mean_frames
         FROM "GX_stats" WHERE "createdAt" >= $1`, [from]);
    const scores = await t.one(
      `SELECT count(*)::int AS accepted, count(DISTINCT "user")::int AS players
         FROM "GX_scores" WHERE "createdAt" >= $1`, [from]);
    return {
      days,
      gamesPerDay: perDay,
      scoreSpread: spread,
      leaderboard: { ...scores, top: await topScores(t, 10, days) },
    };
  });
}

module.exports = { addScore, topScores, standing, rename, report };
