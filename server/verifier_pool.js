// A pool of proof verifiers: a few long-lived worker processes of the game's own binary in its
// worker mode (`gorlax --verify-proofs`), each fed one proof at a time over its standard input.
//
// A worker reads one JSON request a line, {"id": ..., "proof": ...}, and answers each with one
// line, {"id": ..., "ok": true, "score": S, "frames": F} or {"id": ..., "ok": false,
// "reason": ...}. The pool starts each worker from an argument list (never a shell) with an
// empty environment, gives every proof a time limit, and replaces a worker that dies, hangs or
// answers out of protocol. What the pool cannot judge (no worker, too many waiting) comes back
// as {error}; a proof the verifier judged, or that broke it, as {ok, ...}.
'use strict';

const { spawn } = require('child_process');

const MAX_PROOF_BYTES = 256 * 1024;
const MAX_ANSWER_BYTES = 64 * 1024;
const MAX_STDERR_BYTES = 4096;

class Worker {
  constructor(pool, index) {
    this.pool = pool;
    this.index = index;
    this.child = null;
    this.job = null;
    this.buffer = '';
    this.stderr = '';
    this.ending = false;
  }

  start() {
    const { path, args } = this.pool.options;
    this.buffer = '';
    this.stderr = '';
    this.ending = false;
    this.startedAt = Date.now();
    let child;
    try {
      child = spawn(path, args, { stdio: ['pipe', 'pipe', 'pipe'], env: {}, cwd: '/', shell: false });
    } catch (e) {
      this.pool.workerDied(this, `cannot start ${path}: ${e.message}`);
      return;
    }
    if (child.pid === undefined) {
      // Not started (no such program, not executable): its error event says why.
      child.on('error', (e) => this.pool.workerDied(this, `cannot start ${path}: ${e.message}`));
      return;
    }
    this.child = child;
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => this.onData(text));
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
      this.stderr = (this.stderr + text).slice(-MAX_STDERR_BYTES);
    });
    // A worker that has died answers writes with EPIPE; its exit event says the rest.
    child.stdin.on('error', () => {});
    child.on('error', (e) => this.onExit(`failed: ${e.message}`));
    child.on('exit', (code, signal) =>
      this.onExit(signal ? `ended by signal ${signal}` : `exited with status ${code}`));
  }

  get idle() {
    return this.child !== null && this.job === null && !this.ending;
  }

  run(job) {
    this.job = job;
    job.timer = setTimeout(() => {
      this.fail({ ok: false, reason: `the replay took longer than ${this.pool.options.timeoutMs} ms` },
        'took too long on a proof');
    }, this.pool.options.timeoutMs);
    this.child.stdin.write(JSON.stringify({ id: job.id, proof: job.proof }) + '\n');
  }

  onData(text) {
    this.buffer += text;
    if (this.buffer.length > MAX_ANSWER_BYTES && this.buffer.indexOf('\n') < 0) {
      this.fail({ error: 'the verifier answered out of protocol' }, 'wrote an over-long line');
      return;
    }
    let at;
    while (this.child && (at = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, at);
      this.buffer = this.buffer.slice(at + 1);
      this.onLine(line);
    }
  }

  onLine(line) {
    const job = this.job;
    let answer;
    try {
      answer = JSON.parse(line);
    } catch {
      answer = null;
    }
    if (!job || !answer || typeof answer !== 'object' || answer.id !== job.id) {
      this.fail({ error: 'the verifier answered out of protocol' }, 'answered out of protocol');
      return;
    }
    let result;
    if (answer.ok === true && Number.isSafeInteger(answer.score) && Number.isSafeInteger(answer.frames)) {
      result = { ok: true, score: answer.score, frames: answer.frames };
    } else if (answer.ok === false && typeof answer.reason === 'string' && answer.reason !== '') {
      result = { ok: false, reason: answer.reason.slice(0, 300) };
    } else {
      this.fail({ error: 'the verifier answered out of protocol' }, 'answered out of protocol');
      return;
    }
    this.finish(result);
    this.pool.next(this);
  }

  finish(result) {
    const job = this.job;
    this.job = null;
    if (!job) return;
    clearTimeout(job.timer);
    job.resolve(result);
  }

  // Ends the worker for a fault of its own, answering its proof with `result`; the pool starts
  // a new one.
  fail(result, why) {
    this.finish(result);
    this.pool.log.warn(`verifier ${this.index} ${why}; restarting it`);
    this.ending = true;
    if (this.child) this.child.kill('SIGKILL');
  }

  onExit(why) {
    if (!this.child) return;
    const stderr = this.stderr.trim();
    const onProof = this.job !== null;
    this.child = null;
    if (this.job) {
      // A proof that crashes the verifier is not one it accepted.
      this.finish({ ok: false, reason: `the verifier stopped on this proof (${why})` });
    }
    if (this.ending) {
      this.pool.workerDied(this, null, onProof);
    } else {
      const tail = stderr ? `: ${stderr.split('\n').slice(-3).join(' | ').slice(0, 500)}` : '';
      this.pool.workerDied(this, `${why}${tail}`, onProof);
    }
  }

  stop() {
    this.ending = true;
    if (this.child) this.child.stdin.end();
  }
}

class VerifierPool {
  // options: path (the verifier program), args (default ['--verify-proofs']), workers (default
  // 2), timeoutMs (default 5000), maxWaiting (proofs waiting for a worker, default 64); log
  // with info/warn/error.
  constructor(options, log) {
    this.options = {
      args: ['--verify-proofs'],
      workers: 2,
      timeoutMs: 5000,
      maxWaiting: 64,
      ...options,
    };
    this.log = log;
    this.waiting = [];
    this.nextId = 1;
    this.stopped = false;
    this.restarts = 0;
    this.workers = [];
    for (let i = 0; i < this.options.workers; i++) this.workers.push(new Worker(this, i + 1));
    for (const w of this.workers) w.start();
  }

  // Resolves to {ok: true, score, frames}, {ok: false, reason} or {error}; never rejects.
  verify(proof) {
    if (typeof proof !== 'string') return Promise.resolve({ ok: false, reason: 'the proof is not text' });
    if (Buffer.byteLength(proof, 'utf8') > MAX_PROOF_BYTES) {
      return Promise.resolve({ ok: false, reason: 'the proof is larger than 256 KiB' });
    }
    if (this.stopped) return Promise.resolve({ error: 'the server is stopping' });
    return new Promise((resolve) => {
      const job = { id: String(this.nextId++), proof, resolve, timer: null };
      const worker = this.workers.find((w) => w.idle);
      if (worker) {
        worker.run(job);
      } else if (this.waiting.length >= this.options.maxWaiting) {
        resolve({ error: 'every verifier is busy' });
      } else {
        // Waiting is bounded in time as well: twice a proof's own limit.
        job.timer = setTimeout(() => {
          const at = this.waiting.indexOf(job);
          if (at >= 0) this.waiting.splice(at, 1);
          resolve({ error: 'every verifier is busy' });
        }, 2 * this.options.timeoutMs);
        this.waiting.push(job);
      }
    });
  }

  next(worker) {
    const job = this.waiting.shift();
    if (job) {
      clearTimeout(job.timer);
      worker.run(job);
    }
  }

  // `why` is null for a worker the pool ended itself; `onProof` tells a worker that died on a
  // proof from one that cannot even start.
  workerDied(worker, why, onProof = false) {
    if (this.stopped) return;
    if (why) this.log.error(`verifier ${worker.index} died (${why}); restarting it`);
    this.restarts++;
    // A worker that dies as soon as it starts (a missing or broken program) is retried less
    // and less often, up to every 10 s, instead of in a tight loop.
    const quick = worker.startedAt && Date.now() - worker.startedAt < 1000;
    worker.broken = Boolean(quick && why && !onProof);
    worker.backoff = worker.broken ? Math.min(10000, (worker.backoff || 50) * 2) : 50;
    setTimeout(() => {
      if (this.stopped) return;
      worker.start();
      if (worker.idle) this.next(worker);
    }, worker.backoff).unref();
    // Proofs waiting while no worker can even start would wait for ever.
    if (this.workers.every((w) => !w.child && w.broken)) {
      for (const job of this.waiting.splice(0)) {
        clearTimeout(job.timer);
        job.resolve({ error: 'no verifier is running' });
      }
    }
  }

  stop() {
    this.stopped = true;
    for (const job of this.waiting.splice(0)) {
      clearTimeout(job.timer);
      job.resolve({ error: 'the server is stopping' });
    }
    for (const w of this.workers) w.stop();
  }
}

module.exports = { VerifierPool, MAX_PROOF_BYTES };
