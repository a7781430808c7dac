// Prints the records of a running backend for its operator: games per day and by platform, the
// spread of scores, the leaderboard's top players. Asks the master-key-only Cloud Code function
// recordsReport of the first instance, over loopback, with the key from the backend's folder.
//
//   node server/report.js DIR [DAYS]     (scripts/backend --data DIR --report [DAYS])
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) {
  process.stderr.write(`report: ${message}\n`);
  process.exit(1);
}

async function main() {
  const [dir, daysText = '30'] = process.argv.slice(2);
  if (!dir) fail('usage: node server/report.js DIR [DAYS]');
  const days = Number(daysText);
  let keys;
  let base;
  try {
    keys = JSON.parse(fs.readFileSync(path.join(dir, 'keys.json'), 'utf8'));
    base = fs.readFileSync(path.join(dir, 'instances'), 'utf8').split('\n')[0].trim();
  } catch (e) {
    fail(`no backend in ${dir}: ${e.message}`);
  }
  let res;
  try {
    res = await fetch(`${base}/1/functions/recordsReport`, {
      method: 'POST',
      headers: {
        'X-Parse-Application-Id': keys.appId,
        'X-Parse-Master-Key': keys.masterKey,
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ days }),
      signal: AbortSignal.timeout(30000),
    });
  } catch (e) {
    fail(`the backend of ${dir} does not answer at ${base} (is it running?): ${e.message}`);
  }
  const body = await res.json().catch(() => ({}));
  if (!res.ok) fail(`the backend refused the report: ${body.error || res.status}`);
  const r = body.result;
  const out = [];
  out.push(`Games per day, last ${r.days} days (UTC):`);
  out.push('  day          games   Other  Android     iOS');
  for (const d of r.gamesPerDay) {
    out.push(`  ${d.day}  ${String(d.games).padStart(6)}  ${String(d.other).padStart(6)}  ` +
      `${String(d.android).padStart(7)}  ${String(d.ios).padStart(6)}`);
  }
  if (r.gamesPerDay.length === 0) out.push('  (none)');
  const s = r.scoreSpread;
  out.push('');
  out.push(`Score spread over ${s.games} games: mean ${s.mean.toFixed(1)}, median ${s.p50 ?? '-'}, ` +
    `90th percentile ${s.p90 ?? '-'}, 99th ${s.p99 ?? '-'}, best ${s.max ?? '-'}; ` +
    `mean game ${(s.mean_frames / 60).toFixed(1)} s of play (at 60 frames a second)`);
  const lb = r.leaderboard;
  out.push('');
  out.push(`Leaderboard: ${lb.accepted} verified scores from ${lb.players} players; top players:`);
  lb.top.forEach((t, i) => out.push(`  ${String(i + 1).padStart(3)}. ${t.name.padEnd(16)} ${t.score}`));
  if (lb.top.length === 0) out.push('  (none)');
  process.stdout.write(out.join('\n') + '\n');
}

main();
