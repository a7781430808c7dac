#!/bin/sh
# The house's include check. The build runs every compile of the project through it (it is each
# target's compiler launcher, set by gorlax_check_includes in cmake/include_roots.cmake): after
# the compiler has made the object, it reads the compiler's own list of every file the object
# read (the depfile) and fails the compile, removing the object, when one of them is
#   - a file of the source or build tree that the target's include folders do not hold: a
#     folder reaching up or sideways, however the include was spelled;
#   - a header of the house reached by a relative path ("../core/kinds.h");
#   - a header of a library the target does not name (SDL, OpenSSL, libcurl, mbed TLS, ...),
#     wherever it was found.
# Include folders alone cannot stop the first two: a quoted include is always looked for next
# to the including file first.
#
#   include_check.sh RULES uses:LIBRARY,... COMPILER ARGS...
#
# RULES (written at generate time) holds one item a line: "target NAME", "top DIR" (the source
# tree), "root DIR" for the source and the build tree, whose files a target reads only through
# its include folders (or beside its own source), and "include DIR" for each of those folders. The libraries are those whose headers the target may read (gorlax_uses).
set -u
rules=$1
uses=${2#uses:}
shift 2

dep= obj= src= prev=
for a in "$@"; do
  case $prev in
    -MF) dep=$a ;;
    -o) obj=$a ;;
    -c) src=$a ;;
  esac
  prev=$a
done
if [ -z "$dep" ]; then
  # A generator that asks for no depfile: ask for one of our own.
  dep=${obj:-include_check}.includes.d
  "$@" -MD -MF "$dep" || exit $?
else
  "$@" || exit $?
fi
[ -f "$dep" ] || exit 0

# Every file the object read, one a line (continuations joined, escaped spaces kept).
paths=$(awk '
  { sub(/\\$/, ""); line = line " " $0 }
  END {
    gsub(/\\ /, "\001", line)
    n = split(line, w, /[ \t]+/)
    for (i = 1; i <= n; i++) {
      if (w[i] == "" || w[i] ~ /:$/) continue
      gsub("\001", " ", w[i])
      print w[i]
    }
  }' "$dep")
[ -n "$paths" ] || exit 0
# The source is the first file of the list when the command did not name it after -c.
[ -n "$src" ] || src=$(printf '%s\n' "$paths" | sed -n 1p)
# Include folders made by gorlax_include_root list their entries beside them; any other include
# folder counts whole.
includes=$(sed -n 's/^include //p' "$rules")
plain=$(printf '%s\n' "$includes" | while IFS= read -r d; do
  if [ -n "$d" ] && [ ! -f "$d.entries" ]; then printf '%s\n' "$d"; fi
done)
entries=$(printf '%s\n' "$includes" | while IFS= read -r d; do
  if [ -n "$d" ] && [ -f "$d.entries" ]; then cat "$d.entries"; fi
done)
# The real path of the source, of every file read and of the plain include folders, in order.
reals=$(printf '%s\n%s\n%s\n' "$src" "$paths" "$plain" | sed '/^$/d' | tr '\n' '\0' |
  xargs -0 realpath -m --)

{
  printf '\001rules\n'; cat "$rules"
  printf '%s\n' "$uses" | tr ',' '\n' | sed -n 's/^./library &/p'
  printf '\001literal\n%s\n' "$paths"
  printf '\001real\n%s\n' "$reals"
  printf '\001entries\n%s\n' "$entries"
} | awk '
  function under(p, dir) { return substr(p, 1, length(dir) + 1) == dir "/" }
  function folder(p) { sub(/\/[^\/]*$/, "", p); return p }
  function shown(p) { return under(p, top) ? substr(p, length(top) + 2) : p }
  # The library a header belongs to, or "".
  function library(p) {
    if (p ~ /\/SDL2?\/[^\/]+$/ || p ~ /\/SDL[^\/]*\.h$/) return "sdl"
    if (p ~ /\/openssl\/[^\/]+$/) return "openssl"
    if (p ~ /\/curl\/[^\/]+$/) return "curl"
    if (p ~ /\/(mbedtls|psa)\/[^\/]+$/) return "mbedtls"
    if (p ~ /\/nlohmann\//) return "json"
    if (p ~ /\/(gtest|gmock)\//) return "gtest"
    if (p ~ /\/benchmark\/[^\/]+$/) return "benchmark"
    return ""
  }
  /^\001/ { section = substr($0, 2); next }
  section == "rules" {
    kind = $0; sub(/ .*/, "", kind); value = substr($0, length(kind) + 2)
    if (kind == "target") target = value
    else if (kind == "library") may[value] = 1
    else if (kind == "root") roots[value] = 1
    else if (kind == "top") top = value
    next
  }
  section == "literal" && $0 != "" { literal[++nliteral] = $0; next }
  section == "real" && $0 != "" { real[++nreal] = $0; next }
  section == "entries" && /^dir / { dirs[substr($0, 5)] = 1; next }
  section == "entries" && /^file / { files[substr($0, 6)] = 1; next }
  END {
    names["sdl"] = "SDL"; names["openssl"] = "OpenSSL"; names["curl"] = "libcurl"
    names["mbedtls"] = "mbed TLS"; names["json"] = "nlohmann-json"; names["gtest"] = "GoogleTest"
    names["benchmark"] = "Google Benchmark"
    source = real[1]
    dirs[folder(source)] = 1
    for (i = nliteral + 2; i <= nreal; i++) trees[real[i]] = 1
    bad = 0
    for (i = 1; i <= nliteral; i++) {
      p = literal[i]; r = real[i + 1]
      if (r == source) continue
      lib = library(p)
      if (lib == "") lib = library(r)
      if (lib != "" && !(lib in may)) {
        # Once a library: its first header is the one the source named.
        if (!(lib in told))
          printf "%s: error: reads %s, a header of %s, which %s does not use\n", shown(source),
                 shown(r), names[lib], target > "/dev/stderr"
        told[lib] = 1
        bad = 1
        continue
      }
      house = 0
      for (d in roots) if (under(r, d)) house = 1
      if (!house) continue
      ok = (r in files) || (folder(r) in dirs)
      for (t in trees) if (under(r, t)) ok = 1
      relative = p ~ /(^|\/)\.\.\//
      if (!ok) {
        printf "%s: error: reads %s%s, which %s does not link (a folder includes only what its target links: \"The house\" in docs/architecture.md)\n",
               shown(source), shown(r), relative ? " through the relative path " shown(p) : "",
               target > "/dev/stderr"
        bad = 1
      } else if (relative) {
        printf "%s: error: reads %s through the relative path %s: include it by its path from its include folder\n",
               shown(source), shown(r), shown(p) > "/dev/stderr"
        bad = 1
      }
    }
    exit bad
  }'
status=$?
if [ $status -ne 0 ]; then
  # The object must not pass for up to date at the next build.
  if [ -n "$obj" ] && [ -f "$obj" ]; then rm -f "$obj"; fi
  rm -f "$dep"
  exit 1
fi
exit 0
