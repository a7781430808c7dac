# The Gorlax backend on this machine: PostgreSQL, one or more Parse Server instances of server/
# and, in front of several instances or on a public address, nginx as the load balancer. All
# listen on 127.0.0.1 unless told otherwise. Sourced by tests/backend/with-backend and
# scripts/backend; bash only.
#
#   gx_backend_check            says what is missing (node, PostgreSQL, nginx, node_modules); 1 if any
#   gx_backend_start            starts everything and exports the variables below
#   gx_backend_start_instance I (re)starts instance I (1-based) on its port
#   gx_backend_stop_parse       stops every instance (PostgreSQL stays up)
#   gx_backend_stop             stops everything and removes a throwaway folder; safe to call twice
#
# Settings, from the environment, all optional:
#   GX_BACKEND_DATA=DIR       keep everything in DIR across starts (PostgreSQL with fsync on);
#                             otherwise a new folder that goes at stop, PostgreSQL without fsync
#   GX_BACKEND_INSTANCES=N    Parse Server instances (default 1); more than one get nginx in front
#   GX_BACKEND_PORT=P         the port clients use (default 1337 with GX_BACKEND_DATA, else free;
#                             0 for a free one)
#   GX_BACKEND_HOST=ADDR      the address clients use (default 127.0.0.1); another puts nginx in
#                             front even of one instance
#   GX_BACKEND_TLS_CERT, GX_BACKEND_TLS_KEY   nginx serves HTTPS with this certificate and key
#   GX_BACKEND_VERIFIER=PATH  the proof verifier, run as PATH --verify-proofs (default
#                             build/gorlax); GX_BACKEND_VERIFIER_ARGS replaces --verify-proofs
#   GX_BACKEND_VERIFIERS, GX_BACKEND_VERIFY_MS, GX_BACKEND_DB_POOL   workers per instance, their
#                             time limit per proof, database connections per instance
#   GX_BACKEND_LOG_LEVEL      Parse Server's log level (default info)
#   GX_BACKEND_EXPORT_MASTER=1  also export GX_BACKEND_MASTER_KEY (the tests' own use)
#
# After gx_backend_start: GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_JS_KEY and
# GORLAX_PARSE_REST_KEY point the game at the server. For scripts and tests: GX_BACKEND_DIR (the
# folder), GX_BACKEND_KEYS (its keys file, mode 0600), GX_BACKEND_PARSE_PID (the first
# instance), GX_BACKEND_PARSE_PIDS and GX_BACKEND_INSTANCE_URLS (space-separated, in order),
# GX_BACKEND_PG_PID, GX_BACKEND_PG_PORT, GX_BACKEND_PG_BIN, GX_BACKEND_PGPASS (a PostgreSQL
# password file for psql) and GX_BACKEND_NGINX_PID (empty without nginx). Logs are in
# $GX_BACKEND_DIR/logs. Keys are made at the folder's first start and kept with it.

GX_BACKEND_HOME="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
GX_SERVER_HOME="$(cd "$GX_BACKEND_HOME/../../server" && pwd)"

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

gx_backend_nginx_bin() {
  local d
  for d in "$(command -v nginx 2>/dev/null)" /usr/sbin/nginx; do
    if [ -n "$d" ] && [ -x "$d" ]; then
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
  gx_backend_nginx_bin >/dev/null || missing+=("nginx (Debian package nginx)")
  [ -f "$GX_SERVER_HOME/node_modules/parse-server/package.json" ] ||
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

gx_backend_config() {
  node "$GX_SERVER_HOME/config-tool.js" "$@"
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
  # The server also gets a signal when this shell dies, even by SIGKILL, which no trap sees:
  # SIGQUIT (immediate shutdown) for throwaway data, SIGINT (fast shutdown, a clean checkpoint)
  # for kept data.
  local sig=QUIT
  [ -z "${GX_BACKEND_DATA:-}" ] || sig=INT
  if [ -n "${GX_BACKEND_PG_USER:-}" ]; then
    exec setpriv --reuid="$GX_BACKEND_PG_USER" --regid="$(id -g "$GX_BACKEND_PG_USER")" \
      --clear-groups --pdeathsig "$sig" -- "$@"
  else
    exec setpriv --pdeathsig "$sig" -- "$@"
  fi
}

gx_backend_log() {
  [ -n "${GX_BACKEND_QUIET:-}" ] || echo "backend: $*" >&2
}

gx_backend_start_pg() {
  local pg_bin="$1" kept="$2" initialised=""
  local dir="$GX_BACKEND_DIR/pg"
  mkdir -p "$dir"
  chmod 700 "$dir"
  GX_BACKEND_PG_USER=""
  if [ "$(id -u)" -eq 0 ]; then
    GX_BACKEND_PG_USER=postgres
    id postgres >/dev/null 2>&1 || GX_BACKEND_PG_USER=nobody
    chown "$GX_BACKEND_PG_USER" "$dir"
    if ! gx_backend_pg test -w "$dir"; then
      echo "backend: user $GX_BACKEND_PG_USER, who runs PostgreSQL for root, cannot reach $dir;" \
        "run as another user or keep the data where $GX_BACKEND_PG_USER can reach it" >&2
      return 1
    fi
  fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    rm -rf "$dir/data"
    gx_backend_config pwfile "$GX_BACKEND_KEYS" "$dir/pw" || return 1
    [ -z "$GX_BACKEND_PG_USER" ] || chown "$GX_BACKEND_PG_USER" "$dir/pw"
    local sync=(--no-sync)
    [ -z "$kept" ] || sync=()
    # The cluster's own user has the password of the keys file, and trusts nothing.
    if ! gx_backend_pg "$pg_bin/initdb" -D "$dir/data" -U gorlax --pwfile="$dir/pw" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 "${sync[@]}" \
      >"$GX_BACKEND_DIR/logs/initdb.log" 2>&1; then
      rm -f "$dir/pw"
      echo "backend: initdb failed:" >&2
      cat "$GX_BACKEND_DIR/logs/initdb.log" >&2
      return 1
    fi
    rm -f "$dir/pw"
    initialised=1
  fi

  # Throwaway data need not survive a crash: no syncing to disk. Kept data has PostgreSQL's
  # defaults: every commit on disk before it is acknowledged.
  local durability=(-c fsync=off -c synchronous_commit=off -c full_page_writes=off)
  [ -z "$kept" ] || durability=()
  local tries
  GX_BACKEND_PG_PORT=""
  for tries in 1 2 3 4 5; do
    GX_BACKEND_PG_PORT="$(gx_backend_free_port)"
    # The server runs in the foreground of a background job, not through pg_ctl, so that it is
    # a child of this shell: whatever kills the test's process tree kills it too.
    (gx_backend_pg_exec "$pg_bin/postgres" -D "$dir/data" -k "$dir" \
      -c listen_addresses=127.0.0.1 -p "$GX_BACKEND_PG_PORT" -c max_connections=200 \
      "${durability[@]}" >>"$GX_BACKEND_DIR/logs/postgres.log" 2>&1) &
    GX_BACKEND_PG_PID=$!
    local i
    for i in $(seq 1 300); do
      kill -0 "$GX_BACKEND_PG_PID" 2>/dev/null || break
      if "$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$GX_BACKEND_PG_PORT"; then
        break 2
      fi
      sleep 0.1
    done
    gx_backend_stop_pg
    GX_BACKEND_PG_PORT=""
  done
  if [ -z "$GX_BACKEND_PG_PORT" ]; then
    echo "backend: PostgreSQL did not start:" >&2
    tail -n 20 "$GX_BACKEND_DIR/logs/postgres.log" >&2
    return 1
  fi
  GX_BACKEND_PGPASS="$GX_BACKEND_DIR/run/pgpass"
  gx_backend_config pgpass "$GX_BACKEND_KEYS" "$GX_BACKEND_PGPASS" "$GX_BACKEND_PG_PORT" || return 1
  export GX_BACKEND_PG_PID GX_BACKEND_PG_PORT GX_BACKEND_PGPASS
  if [ -n "$initialised" ] &&
    ! PGPASSFILE="$GX_BACKEND_PGPASS" "$pg_bin/createdb" -w -h 127.0.0.1 -p "$GX_BACKEND_PG_PORT" \
      -U gorlax gorlax; then
    echo "backend: createdb failed" >&2
    return 1
  fi
  return 0
}

# Starts instance $1 on its port and waits until it answers.
gx_backend_start_instance() {
  local i="$1"
  local port="${GX_BACKEND_INSTANCE_PORT[$i]}" config="$GX_BACKEND_DIR/run/instance-$i.json"
  local verifier_args=(--verify-proofs)
  # shellcheck disable=SC2206
  [ -z "${GX_BACKEND_VERIFIER_ARGS:-}" ] || verifier_args=($GX_BACKEND_VERIFIER_ARGS)
  gx_backend_config instance "$GX_BACKEND_KEYS" "$config" "$port" "$GX_BACKEND_PG_PORT" \
    "${GX_BACKEND_LOG_LEVEL:-info}" "$GX_BACKEND_VERIFIER" "${verifier_args[@]}" || return 1
  # Like PostgreSQL, the server is told when this shell dies.
  (cd "$GX_BACKEND_DIR/run" &&
    exec setpriv --pdeathsig TERM -- node "$GX_SERVER_HOME/index.js" "$config" \
      >>"$GX_BACKEND_DIR/logs/parse-$i.log" 2>&1) &
  GX_BACKEND_INSTANCE_PID[$i]=$!
}

gx_backend_wait_instance() {
  local i="$1"
  GORLAX_PARSE_URL="http://127.0.0.1:${GX_BACKEND_INSTANCE_PORT[$i]}" \
    GX_BACKEND_PARSE_PID="${GX_BACKEND_INSTANCE_PID[$i]}" gx_backend_rest wait-health
}

# Waits for instance $1 to answer. One that died meanwhile (on a free port that another
# program took first) is started again on another port, unless its port is fixed ($2).
gx_backend_settle_instance() {
  local i="$1" fixed="$2" tries
  for tries in 1 2 3; do
    gx_backend_wait_instance "$i" && return 0
    [ -z "$fixed" ] || break
    gx_backend_end "${GX_BACKEND_INSTANCE_PID[$i]}" TERM
    GX_BACKEND_INSTANCE_PORT[$i]="$(gx_backend_free_port)"
    gx_backend_start_instance "$i" || return 1
    gx_backend_export_pids
  done
  echo "backend: Parse Server instance $i did not start:" >&2
  tail -n 30 "$GX_BACKEND_DIR/logs/parse-$i.log" >&2
  return 1
}

gx_backend_export_pids() {
  GX_BACKEND_PARSE_PIDS="${GX_BACKEND_INSTANCE_PID[*]:1}"
  GX_BACKEND_PARSE_PID="${GX_BACKEND_INSTANCE_PID[1]:-}"
  export GX_BACKEND_PARSE_PIDS GX_BACKEND_PARSE_PID
}

gx_backend_start_nginx() {
  local nginx_bin="$1" port="$2" host="$3"
  local prefix="$GX_BACKEND_DIR/nginx" i servers="" listen="$host:$port" tls=""
  [[ "$host" != *:* ]] || listen="[$host]:$port"
  mkdir -p "$prefix"
  for i in $(seq 1 "$GX_BACKEND_INSTANCE_COUNT"); do
    servers+="    server 127.0.0.1:${GX_BACKEND_INSTANCE_PORT[$i]} max_fails=1 fail_timeout=2s;"$'\n'
  done
  if [ -n "${GX_BACKEND_TLS_CERT:-}" ]; then
    listen+=" ssl"
    tls="    ssl_certificate $GX_BACKEND_TLS_CERT;
    ssl_certificate_key $GX_BACKEND_TLS_KEY;
    ssl_protocols TLSv1.2 TLSv1.3;"
  fi
  local user=""
  [ "$(id -u)" -ne 0 ] || user="user nobody nogroup;"
  cat >"$prefix/nginx.conf" <<EOF
# Made by tests/backend/backend.sh at each start; changes here are lost.
$user
daemon off;
master_process on;
worker_processes 2;
pid $prefix/nginx.pid;
error_log $GX_BACKEND_DIR/logs/nginx-error.log error;
events { worker_connections 4096; }
http {
  access_log off;
  # Bodies and answers stay in memory: no temporary files (a proof is at most 256 KiB).
  client_max_body_size 1m;
  client_body_buffer_size 1m;
  proxy_max_temp_file_size 0;
  client_body_temp_path $prefix/body;
  proxy_temp_path $prefix/proxy;
  fastcgi_temp_path $prefix/fastcgi;
  uwsgi_temp_path $prefix/uwsgi;
  scgi_temp_path $prefix/scgi;
  upstream parse {
$servers    keepalive 64;
    # Idle connections are dropped before an instance drops them (Node.js after 5 s): a request
    # sent on a connection the instance is closing would fail with no retry.
    keepalive_timeout 4s;
  }
  server {
    listen $listen;
$tls
    # A TLS front of the operator's on this machine may say who its client is; nobody else may.
    set_real_ip_from 127.0.0.1;
    set_real_ip_from ::1;
    real_ip_header X-Forwarded-For;
    location / {
      proxy_pass http://parse;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
      # The instances honour the master key from loopback only, and see the client's address
      # here, never what the client wrote.
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_set_header X-Forwarded-Proto \$scheme;
      # A request that no instance received goes to the next one; one an instance received is
      # never sent twice.
      proxy_next_upstream error timeout;
      proxy_connect_timeout 2s;
      proxy_read_timeout 30s;
    }
  }
}
EOF
  (exec setpriv --pdeathsig TERM -- "$nginx_bin" -p "$prefix" -c "$prefix/nginx.conf" \
    -e "$GX_BACKEND_DIR/logs/nginx-error.log" >>"$GX_BACKEND_DIR/logs/nginx-error.log" 2>&1) &
  GX_BACKEND_NGINX_PID=$!
  export GX_BACKEND_NGINX_PID
}

gx_backend_start() {
  local pg_bin nginx_bin kept="${GX_BACKEND_DATA:-}"
  pg_bin="$(gx_backend_pg_bin)" || {
    echo "backend: PostgreSQL is not installed" >&2
    return 1
  }
  GX_BACKEND_PG_BIN="$pg_bin"
  export GX_BACKEND_PG_BIN
  if [ -n "$kept" ]; then
    mkdir -p "$kept" || return 1
    GX_BACKEND_DIR="$(cd "$kept" && pwd)"
  else
    GX_BACKEND_DIR="$(mktemp -d "${TMPDIR:-/tmp}/gorlax-backend.XXXXXX")" || return 1
  fi
  # PostgreSQL's own user must get through to its folder when root runs this.
  chmod 755 "$GX_BACKEND_DIR"
  export GX_BACKEND_DIR
  mkdir -p "$GX_BACKEND_DIR/logs" "$GX_BACKEND_DIR/run"
  chmod 700 "$GX_BACKEND_DIR/run"
  GX_BACKEND_KEYS="$GX_BACKEND_DIR/keys.json"
  export GX_BACKEND_KEYS
  gx_backend_config keys "$GX_BACKEND_KEYS" || return 1
  GX_BACKEND_VERIFIER="${GX_BACKEND_VERIFIER:-$GX_BACKEND_HOME/../../build/gorlax}"

  gx_backend_start_pg "$pg_bin" "$kept" || return 1

  GORLAX_PARSE_APP_ID="$(gx_backend_config get "$GX_BACKEND_KEYS" appId)"
  GORLAX_PARSE_JS_KEY="$(gx_backend_config get "$GX_BACKEND_KEYS" javascriptKey)"
  GORLAX_PARSE_REST_KEY="$(gx_backend_config get "$GX_BACKEND_KEYS" restAPIKey)"
  export GORLAX_PARSE_APP_ID GORLAX_PARSE_JS_KEY GORLAX_PARSE_REST_KEY
  if [ -n "${GX_BACKEND_EXPORT_MASTER:-}" ]; then
    GX_BACKEND_MASTER_KEY="$(gx_backend_config get "$GX_BACKEND_KEYS" masterKey)"
    export GX_BACKEND_MASTER_KEY
  fi

  GX_BACKEND_INSTANCE_COUNT="${GX_BACKEND_INSTANCES:-1}"
  local host="${GX_BACKEND_HOST:-127.0.0.1}" port="${GX_BACKEND_PORT:-}"
  [ -n "$port" ] || [ -z "$kept" ] || port=1337
  [ "$port" != 0 ] || port=""  # 0: a free one
  local front=""
  if [ "$GX_BACKEND_INSTANCE_COUNT" -gt 1 ] || [ "$host" != 127.0.0.1 ] ||
    [ -n "${GX_BACKEND_TLS_CERT:-}" ]; then
    front=1
    nginx_bin="$(gx_backend_nginx_bin)" || {
      echo "backend: nginx is not installed (tests/backend/install installs it)" >&2
      return 1
    }
  fi
  GX_BACKEND_INSTANCE_PORT=("")
  GX_BACKEND_INSTANCE_PID=("")
  local i urls=() fixed=""
  [ -n "$front" ] || [ -z "$port" ] || fixed=1
  for i in $(seq 1 "$GX_BACKEND_INSTANCE_COUNT"); do
    if [ -n "$fixed" ]; then
      GX_BACKEND_INSTANCE_PORT[$i]="$port"
    else
      GX_BACKEND_INSTANCE_PORT[$i]="$(gx_backend_free_port)"
    fi
  done

  # The first instance brings the schema up to date alone; the others then start side by side.
  gx_backend_start_instance 1 || return 1
  gx_backend_export_pids
  gx_backend_settle_instance 1 "$fixed" || return 1
  for i in $(seq 2 "$GX_BACKEND_INSTANCE_COUNT"); do
    gx_backend_start_instance "$i" || return 1
  done
  gx_backend_export_pids
  for i in $(seq 2 "$GX_BACKEND_INSTANCE_COUNT"); do
    gx_backend_settle_instance "$i" "$fixed" || return 1
  done
  gx_backend_export_pids
  for i in $(seq 1 "$GX_BACKEND_INSTANCE_COUNT"); do
    urls+=("http://127.0.0.1:${GX_BACKEND_INSTANCE_PORT[$i]}")
  done
  GX_BACKEND_INSTANCE_URLS="${urls[*]}"
  export GX_BACKEND_INSTANCE_URLS

  GX_BACKEND_NGINX_PID=""
  export GX_BACKEND_NGINX_PID
  if [ -n "$front" ]; then
    local scheme=http connect="$host" tries public="$port"
    [ -z "${GX_BACKEND_TLS_CERT:-}" ] || scheme=https
    [[ "$host" != *:* ]] || connect="[$host]"
    for tries in 1 2 3; do
      [ -n "$public" ] || port="$(gx_backend_free_port)"
      gx_backend_start_nginx "$nginx_bin" "$port" "$host"
      GORLAX_PARSE_URL="$scheme://$connect:$port"
      export GORLAX_PARSE_URL
      if GX_BACKEND_PARSE_PID="$GX_BACKEND_NGINX_PID" gx_backend_rest wait-health; then
        break
      fi
      gx_backend_end "$GX_BACKEND_NGINX_PID" TERM
      GX_BACKEND_NGINX_PID=""
      # A port of the operator's own that is taken stays taken.
      [ -z "$public" ] || break
    done
    if [ -z "$GX_BACKEND_NGINX_PID" ]; then
      echo "backend: nginx did not start:" >&2
      tail -n 20 "$GX_BACKEND_DIR/logs/nginx-error.log" >&2
      return 1
    fi
  else
    GORLAX_PARSE_URL="${urls[0]}"
  fi
  export GORLAX_PARSE_URL
  # Where scripts/backend --report finds the running backend (on loopback, for the master key).
  echo "$GORLAX_PARSE_URL" >"$GX_BACKEND_DIR/address"
  printf '%s\n' "${urls[@]}" >"$GX_BACKEND_DIR/instances"
  gx_backend_log "Parse Server at $GORLAX_PARSE_URL/1 (PostgreSQL on 127.0.0.1:$GX_BACKEND_PG_PORT)"
  return 0
}

# The REST helper, with the server's address and keys from the environment.
gx_backend_rest() {
  node "$GX_BACKEND_HOME/rest.js" "$@"
}

# Stops a child process: the signal, up to $3 tenths of a second (default 50) for it to end,
# then SIGKILL.
gx_backend_end() {
  local pid="$1" signal="$2" tenths="${3:-50}" i
  kill "-$signal" "$pid" 2>/dev/null || return 0
  for i in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

gx_backend_stop_parse() {
  local pid
  for pid in ${GX_BACKEND_INSTANCE_PID[@]+"${GX_BACKEND_INSTANCE_PID[@]}"}; do
    [ -z "$pid" ] || gx_backend_end "$pid" TERM
  done
  GX_BACKEND_INSTANCE_PID=("")
  GX_BACKEND_PARSE_PID=""
}

gx_backend_stop_pg() {
  local pid="${GX_BACKEND_PG_PID:-}"
  GX_BACKEND_PG_PID=""
  [ -n "$pid" ] || return 0
  if [ -n "${GX_BACKEND_DATA:-}" ]; then
    # Fast shutdown: a checkpoint, so the next start needs no recovery.
    gx_backend_end "$pid" INT 600
  else
    # Immediate shutdown: no checkpoint, as the data goes anyway.
    gx_backend_end "$pid" QUIT
  fi
}

gx_backend_stop() {
  local pid="${GX_BACKEND_NGINX_PID:-}"
  GX_BACKEND_NGINX_PID=""
  [ -z "$pid" ] || gx_backend_end "$pid" TERM
  gx_backend_stop_parse
  gx_backend_stop_pg
  if [ -n "${GX_BACKEND_DIR:-}" ] && [ -d "$GX_BACKEND_DIR" ] && [ -z "${GX_BACKEND_DATA:-}" ]; then
    if [ -n "${GX_BACKEND_KEEP:-}" ]; then
      gx_backend_log "kept $GX_BACKEND_DIR"
    else
      rm -rf "$GX_BACKEND_DIR"
    fi
  fi
  GX_BACKEND_DIR=""
}
