// The backend's Cloud Code: the display-name check on accounts, and the leaderboard's functions.
//
//   submitScore  {score, proof}  (a session)  replays the proof; stores the score if it holds
//   topScores    {limit, days}                the best players, best first
//   myStanding   {days}          (a session)  the player's own best and rank
//   recordsReport {days}         (master key) games per day, score spread, top players
//
// A refused score is a Parse error 141 whose message starts "refused: " with the reason, and a
// line in the server's log with the reason and the user's objectId.
'use strict';

const scores = require('../scores');
const { MAX_PROOF_BYTES } = require('../verifier_pool');

// 3 to 16 ASCII letters, digits, spaces, '-' or '_', and not only spaces.
const NAME_FORM = /^[A-Za-z0-9 _-]{3,16}$/;
const NAME_RULE = 'gx_name must be 3 to 16 letters, digits, spaces, - or _, and not only spaces';

function validName(name) {
  return typeof name === 'string' && NAME_FORM.test(name) && /[^ ]/.test(name);
}

function wholeIn(value, low, high) {
  return Number.isSafeInteger(value) && value >= low && value <= high;
}

// The optional `days` of a request: undefined for all time.
function daysOf(params) {
  if (params.days === undefined || params.days === null) return undefined;
  if (!wholeIn(params.days, 1, 365)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'days must be a whole number from 1 to 365');
  }
  return params.days;
}

function install(Parse, { db, pool, log }) {
  Parse.Cloud.beforeSave(Parse.User, (request) => {
    const user = request.object;
    if (user.isNew() || user.dirty('gx_name')) {
      if (!validName(user.get('gx_name'))) throw new Parse.Error(Parse.Error.VALIDATION_ERROR, NAME_RULE);
    }
  });

  Parse.Cloud.afterSave(Parse.User, async (request) => {
    const before = request.original ? request.original.get('gx_name') : undefined;
    const name = request.object.get('gx_name');
    if (request.original && before !== name) await scores.rename(db, request.object.id, name);
  });

  Parse.Cloud.define('submitScore', async (request) => {
    const { score, proof } = request.params;
    const userId = request.user ? request.user.id : null;
    const refuse = (reason) => {
      log.warn(`submitScore refused for user ${userId}: ${reason} (claimed ${JSON.stringify(score)})`);
      throw new Parse.Error(Parse.Error.SCRIPT_FAILED, `refused: ${reason}`);
    };
    // The size first: nothing else is done with a proof over the limit.
    if (typeof proof !== 'string') refuse('the proof must be text');
    if (Buffer.byteLength(proof, 'utf8') > MAX_PROOF_BYTES) refuse('the proof is larger than 256 KiB');
    if (!request.user) refuse('not signed in');
    if (!Number.isSafeInteger(score) || score < 0) refuse('the score must be a whole number, 0 or more');
    let claimed;
    try {
      claimed = JSON.parse(proof);
    } catch {
      refuse('the proof is not JSON');
    }
    if (!claimed || typeof claimed !== 'object' || Array.isArray(claimed)) refuse('the proof is not a JSON object');
    if (claimed.score !== score) refuse(`the proof claims the score ${JSON.stringify(claimed.score)}, not ${score}`);
    const name = request.user.get('gx_name');
    if (!validName(name)) refuse('the account has no display name');

    const verdict = await pool.verify(proof);
    if (verdict.error) {
      log.error(`submitScore for user ${userId} not verified: ${verdict.error}`);
      throw new Parse.Error(Parse.Error.INTERNAL_SERVER_ERROR, `not verified: ${verdict.error}`);
    }
    if (!verdict.ok) refuse(verdict.reason);
    if (verdict.score !== score) refuse(`the replay scores ${verdict.score}, not ${score}`);

    const format = Number.isSafeInteger(claimed.format) ? claimed.format : null;
    const sim = typeof claimed.sim === 'string' ? claimed.sim.slice(0, 200) : null;
    const { best, rank } = await scores.addScore(db, {
      userId, name, score, frames: verdict.frames, format, sim,
    });
    log.info(`submitScore accepted ${score} for user ${userId} (best ${best}, rank ${rank})`);
    return { accepted: true, score, best, rank };
  });

  Parse.Cloud.define('topScores', async (request) => {
    const params = request.params;
    const limit = params.limit === undefined || params.limit === null ? 10 : params.limit;
    if (!wholeIn(limit, 1, 100)) {
      throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'limit must be a whole number from 1 to 100');
    }
    const rows = await scores.topScores(db, limit, daysOf(params));
    return rows.map((r) => ({ name: r.name, score: r.score }));
  });

  Parse.Cloud.define('myStanding', async (request) => {
    if (!request.user) throw new Parse.Error(Parse.Error.INVALID_SESSION_TOKEN, 'not signed in');
    const days = daysOf(request.params);
    const { best, rank } = await scores.standing(db, request.user.id, days);
    return { name: request.user.get('gx_name') ?? null, best, rank };
  });

  Parse.Cloud.define('recordsReport', async (request) => {
    const days = request.params.days === undefined ? 30 : request.params.days;
    if (!wholeIn(days, 1, 3650)) {
      throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'days must be a whole number from 1 to 3650');
    }
    return scores.report(db, days);
  }, { requireMaster: true });
}

module.exports = { install, validName };
