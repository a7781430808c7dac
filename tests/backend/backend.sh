# A local Parse Server on PostgreSQL, both on 127.0.0.1 on free ports, in a folder of its own.
# Sourced by tests/backend/with-backend and scripts/backend; bash only.
#
#   gx_backend_check         says what is missing (node, npm, PostgreSQL, node_modules); 1 if any
#   gx_backend_start         starts both, creates the GX_stats class, exports the variables below
#   gx_backend_stop_parse    stops the Parse Server only (PostgreSQL stays up)
#   gx_backend_stop          stops both and removes the folder; safe to call twice
#
# After gx_backend_start: GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_JS_KEY and
# GORLAX_PARSE_REST_KEY point the game at the server; GX_BACKEND_MASTER_KEY, GX_BACKEND_DIR and
# GX_BACKEND_PARSE_PID are for tests. Every key is new for each start.

GX_BACKEND_HOME="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

gx_backend_pg_bin() {
  local d
  if command -v pg_config >/dev/null 2>&1; then
    d="$(pg_config --bindir 2>/dev/null)"
    if [ -x "$d/initdb" ]; then
      echo "$d"
      return 0
    fi
  fi
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ]; then
      echo "$d"
      return 0
    fi
  done
  return 1
}

gx_backend_check() {
  local missing=()
  command -v node >/dev/null 2>&1 || missing+=("node (Debian package nodejs)")
  command -v npm >/dev/null 2>&1 || missing+=("npm")
  gx_backend_pg_bin >/dev/null || missing+=("PostgreSQL (Debian package postgresql)")
  [ -f "$GX_BACKEND_HOME/node_modules/parse-server/package.json" ] ||
    missing+=("parse-server (tests/backend/install)")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]}"
    return 1
  fi
  return 0
}

# A port on 127.0.0.1 that nothing listens on right now.
gx_backend_free_port() {
  node -e 'const s = require("net").createServer();
    s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

# 40 upper- and lower-case letters and digits: the form of the application id and the keys.
gx_backend_key() {
  node -e 'const c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const b = require("crypto").randomBytes(40);
    let s = ""; for (const x of b) s += c[x % 62]; console.log(s);'
}

# Runs a PostgreSQL program as the owner of the cluster (initdb refuses root). setpriv execs
# the program itself, so the server stays this shell's own child and dies with its tree.
gx_backend_pg() {
  if [ -n "${GX_BACKEND_PG_USER:-}" ]; then
    setpriv --reuid="$GX_BACKEND_PG_USER" --regid="$(id -g "$GX_BACKEND_PG_USER")" --clear-groups \
      -- "$@"
  else
    "$@"
  fi
}
gx_backend_pg_exec() {
  # The server also gets SIGQUIT (PostgreSQL's immediate shutdown) when this shell dies, even by
  # SIGKILL, which no trap sees.
  if [ -n "${GX_BACKEND_PG_USER:-}" ]; then
    exec setpriv --reuid="$GX_BACKEND_PG_USER" --regid="$(id -g "$GX_BACKEND_PG_USER")" \
      --clear-groups --pdeathsig QUIT -- "$@"
  else
    exec setpriv --pdeathsig QUIT -- "$@"
  fi
}

gx_backend_log() {
  [ -n "${GX_BACKEND_QUIET:-}" ] || echo "backend: $*" >&2
}

gx_backend_start() {
  local pg_bin
  pg_bin="$(gx_backend_pg_bin)" || {
    echo "backend: PostgreSQL is not installed" >&2
    return 1
  }
  GX_BACKEND_DIR="$(mktemp -d "${TMPDIR:-/tmp}/gorlax-backend.XXXXXX")" || return 1
  chmod 755 "$GX_BACKEND_DIR"
  export GX_BACKEND_DIR
  mkdir -p "$GX_BACKEND_DIR/pg" "$GX_BACKEND_DIR/parse"
  chmod 700 "$GX_BACKEND_DIR/pg"

  GX_BACKEND_PG_USER=""
  if [ "$(id -u)" -eq 0 ]; then
    GX_BACKEND_PG_USER=postgres
    id postgres >/dev/null 2>&1 || GX_BACKEND_PG_USER=nobody
    chown "$GX_BACKEND_PG_USER" "$GX_BACKEND_DIR/pg"
  fi

  local db_password
  db_password="$(gx_backend_key)"
  # The cluster's own user has a password of this run only, and trusts nothing.
  (umask 077 && printf '%s\n' "$db_password" >"$GX_BACKEND_DIR/pg/pw")
  [ -z "$GX_BACKEND_PG_USER" ] || chown "$GX_BACKEND_PG_USER" "$GX_BACKEND_DIR/pg/pw"
  if ! gx_backend_pg "$pg_bin/initdb" -D "$GX_BACKEND_DIR/pg/data" -U gorlax \
    --pwfile="$GX_BACKEND_DIR/pg/pw" --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$GX_BACKEND_DIR/initdb.log" 2>&1; then
    echo "backend: initdb failed:" >&2
    cat "$GX_BACKEND_DIR/initdb.log" >&2
    return 1
  fi
  rm -f "$GX_BACKEND_DIR/pg/pw"

  local tries pg_port=""
  for tries in 1 2 3 4 5; do
    pg_port="$(gx_backend_free_port)"
    # The server runs in the foreground of a background job, not through pg_ctl, so that it is
    # a child of this shell: whatever kills the test's process tree kills it too. Its data goes
    # when it stops, so it need not survive a crash: no syncing to disk.
    (gx_backend_pg_exec "$pg_bin/postgres" -D "$GX_BACKEND_DIR/pg/data" -k "$GX_BACKEND_DIR/pg" \
      -c listen_addresses=127.0.0.1 -p "$pg_port" -c fsync=off -c synchronous_commit=off \
      -c full_page_writes=off >>"$GX_BACKEND_DIR/pg/server.log" 2>&1) &
    GX_BACKEND_PG_PID=$!
    local i
    for i in $(seq 1 300); do
      kill -0 "$GX_BACKEND_PG_PID" 2>/dev/null || break
      if "$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port"; then
        break 2
      fi
      sleep 0.1
    done
    gx_backend_stop_pg
    pg_port=""
  done
  if [ -z "$pg_port" ]; then
    echo "backend: PostgreSQL did not start:" >&2
    tail -n 20 "$GX_BACKEND_DIR/pg/server.log" >&2
    return 1
  fi
  if ! PGPASSWORD="$db_password" "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U gorlax gorlax; then
    echo "backend: createdb failed" >&2
    return 1
  fi

  GORLAX_PARSE_APP_ID="$(gx_backend_key)"
  GORLAX_PARSE_JS_KEY="$(gx_backend_key)"
  GORLAX_PARSE_REST_KEY="$(gx_backend_key)"
  GX_BACKEND_MASTER_KEY="$(gx_backend_key)"
  export GORLAX_PARSE_APP_ID GORLAX_PARSE_JS_KEY GORLAX_PARSE_REST_KEY GX_BACKEND_MASTER_KEY

  local parse_port
  for tries in 1 2 3; do
    parse_port="$(gx_backend_free_port)"
    GORLAX_PARSE_URL="http://127.0.0.1:$parse_port"
    # Keys on the command line would be visible to every user in ps: they go in a file of
    # the server's own, readable by this user alone.
    (
      umask 077
      cat >"$GX_BACKEND_DIR/parse/config.json" <<EOF
{
  "appId": "$GORLAX_PARSE_APP_ID",
  "masterKey": "$GX_BACKEND_MASTER_KEY",
  "masterKeyIps": ["127.0.0.1", "::1"],
  "restAPIKey": "$GORLAX_PARSE_REST_KEY",
  "javascriptKey": "$GORLAX_PARSE_JS_KEY",
  "databaseURI": "postgres://gorlax:$db_password@127.0.0.1:$pg_port/gorlax",
  "port": $parse_port,
  "host": "127.0.0.1",
  "mountPath": "/1",
  "serverURL": "$GORLAX_PARSE_URL/1",
  "logLevel": "${GX_BACKEND_LOG_LEVEL:-warn}"
}
EOF
    )
    # The server writes its logs folder into its working directory. Like PostgreSQL, it is told
    # when this shell dies.
    (cd "$GX_BACKEND_DIR/parse" &&
      exec setpriv --pdeathsig TERM -- \
        node "$GX_BACKEND_HOME/node_modules/parse-server/bin/parse-server" config.json \
        >"$GX_BACKEND_DIR/parse/server.log" 2>&1) &
    GX_BACKEND_PARSE_PID=$!
    export GX_BACKEND_PARSE_PID GORLAX_PARSE_URL
    if gx_backend_rest wait-health; then
      break
    fi
    gx_backend_stop_parse
  done
  if [ -z "${GX_BACKEND_PARSE_PID:-}" ]; then
    echo "backend: Parse Server did not start:" >&2
    tail -n 30 "$GX_BACKEND_DIR/parse/server.log" >&2
    return 1
  fi

  # A hosted app has its class already; clients may not create classes.
  if ! gx_backend_rest create-class GX_stats \
    gx_score:Number gx_games_nb:Number gx_jumps_nb:Number gx_time_played:Number \
    gx_platform:String >/dev/null; then
    echo "backend: cannot create the class GX_stats" >&2
    return 1
  fi
  gx_backend_log "Parse Server at $GORLAX_PARSE_URL/1 (PostgreSQL on 127.0.0.1:$pg_port)"
  return 0
}

# The REST helper, with the server's address and keys from the environment.
gx_backend_rest() {
  node "$GX_BACKEND_HOME/rest.js" "$@"
}

gx_backend_stop_parse() {
  local pid="${GX_BACKEND_PARSE_PID:-}"
  GX_BACKEND_PARSE_PID=""
  [ -z "$pid" ] || gx_backend_end "$pid" TERM
}

# Stops a child process: the signal, up to 5 s for it to end, then SIGKILL.
gx_backend_end() {
  local pid="$1" signal="$2" i
  kill "-$signal" "$pid" 2>/dev/null || return 0
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

gx_backend_stop_pg() {
  local pid="${GX_BACKEND_PG_PID:-}"
  GX_BACKEND_PG_PID=""
  # SIGQUIT is PostgreSQL's immediate shutdown: no checkpoint, as the data goes anyway.
  [ -z "$pid" ] || gx_backend_end "$pid" QUIT
}

gx_backend_stop() {
  gx_backend_stop_parse
  gx_backend_stop_pg
  if [ -n "${GX_BACKEND_DIR:-}" ] && [ -d "$GX_BACKEND_DIR" ]; then
    if [ -n "${GX_BACKEND_KEEP:-}" ]; then
      gx_backend_log "kept $GX_BACKEND_DIR"
    else
      rm -rf "$GX_BACKEND_DIR"
    fi
  fi
  GX_BACKEND_DIR=""
}
