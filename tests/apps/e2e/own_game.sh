#!/usr/bin/env bash
# The README's "Your own game" commands, exactly as they stand there, from an empty folder with the
# built tools on the path; then checks that the first run booted the starter, the second one
# hot-updated to the changed code, and the diff names the changed code bundle only.
#   own_game.sh SOURCE_DIR BUILD/apps
set -uo pipefail
src=$1 bin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/harbel-own-game-XXXXXX")
trap '[ -n "${HARBEL_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
# The first sh block after the section's heading.
awk '/^## Your own game/{s=1} s&&/^```sh$/{b=1;next} b&&/^```$/{exit} b' "$src/README.md" > "$work/commands.sh"
[ -s "$work/commands.sh" ] || { echo "FAIL: no commands in the README's \"Your own game\" section"; exit 1; }
cd "$work"
mkdir empty && cd empty
PATH="$bin/client:$bin/pack:$bin/devserver:$PATH" bash -euo pipefail ../commands.sh > ../run.out 2>&1
rc=$?
failures=0
check() {  # check WHAT PATTERN
  if grep -qF -- "$2" ../run.out; then echo "ok   $1"; else echo "FAIL $1 (no \"$2\")"; failures=$((failures + 1)); fi
}
[ "$rc" = 0 ] && echo "ok   the commands ran with status 0" || { echo "FAIL the commands: status $rc"; failures=$((failures + 1)); }
check "the starter passed --check" "check: the boot finds everything it needs"
check "the starter booted" "[Game] My game: code 1.0.0"
check "the update build kept the data bundle packaged" "changed from the base"
check "the second run hot-updated to the new code" "[Game] My game: code 1.0.1"
check "both runs exited by themselves" "scripts ran; the game exited; 0 Lua exceptions"
check "the diff keeps the data bundle" "bundle data: unchanged (packaged), 0 bytes to download"
check "the diff downloads the code bundle" "bundle lua: changed,"
check "the diff names the changed module" "Lua module changed: Assets/Scripts/Lua/Lua.bytes:Main"
# The dev server (stopped by the commands' kill) sent the code bundle gzip-encoded: transport
# compression on the way, the bundle's own bytes checked on arrival.
for _ in $(seq 1 50); do grep -q 'devserver summary' devserver.out && break; sleep 0.1; done
grep -q 'cdn gzip=[1-9]' devserver.out && echo "ok   the update travelled gzip-encoded" ||
  { echo "FAIL the update did not travel gzip-encoded"; cat devserver.out; failures=$((failures + 1)); }
# Beyond the README: the next start (server gone) runs the cached update and says so; --fresh
# starts from the packaged content again.
PATH="$bin/client:$PATH" harbel-client build/v1 --loopback-servers 9 --data play > ../cached.out 2>&1 ||
  { echo "FAIL the start on the cached update"; failures=$((failures + 1)); }
PATH="$bin/client:$PATH" harbel-client build/v1 --loopback-servers 9 --data play --fresh > ../fresh.out 2>&1 ||
  { echo "FAIL the fresh start"; failures=$((failures + 1)); }
for f in "cached.out:a hot update's cached catalog catalog_" "cached.out:[Game] My game: code 1.0.1" \
         "fresh.out:fresh start: the cached hot-update catalog" "fresh.out:[Game] My game: code 1.0.0"; do
  grep -qF -- "${f#*:}" "../${f%%:*}" && echo "ok   ${f%%:*} shows \"${f#*:}\"" ||
    { echo "FAIL ${f%%:*} lacks \"${f#*:}\""; tail -20 "../${f%%:*}"; failures=$((failures + 1)); }
done
grep -q "a hot update's cached catalog" ../fresh.out && { echo "FAIL --fresh still used the cached catalog"; failures=$((failures + 1)); }
[ "$(grep -c 'scripts ran; the game exited' ../run.out)" = 2 ] || { echo "FAIL: not two clean runs"; failures=$((failures + 1)); }
if [ "$failures" != 0 ]; then sed 's/^/    /' ../run.out | tail -60; echo "own game: $failures FAILED"; exit 1; fi
echo "own game: OK"
