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
# its include folders (or beside its own source), and "include DIR" for each of those folders.
# The libraries are those whose headers the target may read (gorlax_uses).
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

# One list, a path a line: the source, every file the object read (continuations joined,
# escaped spaces kept), then the include folders that count whole, those that
# gorlax_include_root did not make (it lists what its folders hold beside them, in .entries).
list=$(awk -v src="$src" -v rules="$rules" '
  { sub(/\\$/, ""); line = line " " $0 }
  END {
    gsub(/\\ /, "\001", line)
    n = split(line, w, /[ \t]+/)
    for (i = 1; i <= n; i++) {
      if (w[i] == "" || w[i] ~ /:$/) continue
      gsub("\001", " ", w[i])
      files[++count] = w[i]
    }
    if (count == 0) exit
    print (src != "" ? src : files[1])
    for (i = 1; i <= count; i++) print files[i]
    print "\001"
    while ((getline l < rules) > 0) {
      if (l !~ /^include ./) continue
      d = substr(l, 9)
      if ((getline e < (d ".entries")) < 0) print d
      close(d ".entries")
    }
  }' "$dep")
[ -n "$list" ] || exit 0
# Their real paths, in the same order.
reals=$(printf '%s\n' "$list" | sed '/^\x01$/d' | tr '\n' '\0' | xargs -0 realpath -m --)

{
  printf '\001rules\n'; cat "$rules"
  printf 'uses %s\n' "$uses"
  printf '\001list\n%s\n' "$list"
  printf '\001real\n%s\n' "$reals"
} | awk '
  function under(p, dir) { return substr(p, 1, length(dir) + 1) == dir "/" }
  function folder(p) { sub(/\/[^\/]*$/, "", p); return p }
  function shown(p) { return under(p, top) ? substr(p, length(top) + 2) : p }
  # The library a header belongs to, or "".
  function library(p) {
    if (p ~ /\/SDL2?\/[^\/]+$/ || p ~ /\/SDL[^\/]*\.h$/) return "sdl"
    if (p ~ /\/openssl\/[^\/]+$/) return "openssl"
    if (p ~ /\/curl\/[^\/]+$/) return "curl"
    if (p ~ /\/freetype2?\// || p ~ /\/ft2build\.h$/) return "freetype"
    if (p ~ /\/(mbedtls|psa)\/[^\/]+$/) return "mbedtls"
    if (p ~ /\/nlohmann\//) return "json"
    if (p ~ /\/(gtest|gmock)\//) return "gtest"
    if (p ~ /\/benchmark\/[^\/]+$/) return "benchmark"
    return ""
  }
  # The list ends at a line of \001 alone (the plain folders after it count by their real paths).
  /^\001/ { section = substr($0, 2); next }
  section == "rules" {
    kind = $0; sub(/ .*/, "", kind); value = substr($0, length(kind) + 2)
    if (kind == "target") target = value
    else if (kind == "uses") { n = split(value, u, ","); for (i = 1; i <= n; i++) may[u[i]] = 1 }
    else if (kind == "root") roots[value] = 1
    else if (kind == "top") top = value
    else if (kind == "include") {
      # What a folder of gorlax_include_root holds: a folder of its own files, or a file.
      while ((getline e < (value ".entries")) > 0) {
        if (e ~ /^dir /) dirs[substr(e, 5)] = 1
        else if (e ~ /^file /) files[substr(e, 6)] = 1
      }
      close(value ".entries")
    }
    next
  }
  section == "list" { literal[nliteral++] = $0; next }
  section == "real" { real[nreal++] = $0; next }
  END {
    names["sdl"] = "SDL"; names["openssl"] = "OpenSSL"; names["curl"] = "libcurl"
    names["freetype"] = "FreeType"
    names["mbedtls"] = "mbed TLS"; names["json"] = "nlohmann-json"; names["gtest"] = "GoogleTest"
    names["benchmark"] = "Google Benchmark"
    # literal[0] is the source, then the files it read; real[] follows literal[] and then
    # holds the folders that count whole.
    source = real[0]
    dirs[folder(source)] = 1
    for (i = nliteral; i < nreal; i++) trees[real[i]] = 1
    bad = 0
    for (i = 1; i < nliteral; i++) {
      p = literal[i]; r = real[i]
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
