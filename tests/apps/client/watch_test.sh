#!/usr/bin/env bash
# harbel-client --lua-dir --watch: the starter game runs from its Lua sources; an edit of its entry
# module (the trigger) makes the running client restart on the new code within a second, and a
# broken edit is reported without a restart.
#   watch_test.sh BUILD/apps
set -uo pipefail
bin=$1
client=$bin/client/harbel-client pack=$bin/pack/harbel-pack
work=$(mktemp -d "${TMPDIR:-/tmp}/harbel-watch-test-XXXXXX")
client_pid=""
trap '[ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
"$pack" --init game > /dev/null || exit 1
sed -i 's/exitAfterSeconds = 2/exitAfterSeconds = 0/' game/LuaConfig/GameConfig.lua   # runs until told
"$pack" --content game --manifest game/manifest.json --out v1 --content-version "$("$client" --content-version)" > /dev/null || exit 1
"$client" v1 --loopback-servers 9 --data data --lua-dir game/Lua --lua-dir game/LuaConfig --watch --fps 100 --timeout 60 \
  --log-file client.log < /dev/null > client.out 2>&1 &
client_pid=$!
wait_for() {  # wait_for PATTERN SECONDS
  local deadline=$(( $(date +%s%N) + $2 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do grep -qF -- "$1" client.log 2>/dev/null && return 0; sleep 0.02; done
  return 1
}
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
wait_for "[Game] My game: code 1.0.0" 60 || fail "the starter did not start"
grep -q "Load远端代码(zip) ->Main" client.log && echo "ok   Main came from --lua-dir" || fail "Main did not come from --lua-dir"
# (The script debugger's module is looked for at every start and is not part of the game.)
grep "error: Load远端代码" client.log | grep -qv LuaPanda && fail "a module was missing from the --lua-dir folders" ||
  echo "ok   every module found in the folders"

# A broken edit: reported, no restart.
cp game/Lua/Main.lua good.lua
echo "this is not Lua (" >> game/Lua/Main.lua
wait_for "[LuaWatch] not restarting" 5 && echo "ok   a broken edit is reported" || fail "the broken edit was not reported"
# The real edit (written elsewhere and moved in, as editors save): the new code runs within a second.
sed 's/print("\[Game\] " .. GameTextModel/print("[Game] edited " .. GameTextModel/; s/^function Awake()$/function Awake() ApplicationManager.Exit()/' \
  good.lua > game/Lua/.Main.lua.tmp
edited=$(date +%s%N)
mv game/Lua/.Main.lua.tmp game/Lua/Main.lua
if wait_for "[Game] edited My game" 5; then
  ms=$(( ($(date +%s%N) - edited) / 1000000 ))
  [ "$ms" -le 1000 ] && echo "ok   restarted on the new code in $ms ms" || fail "restarted on the new code after $ms ms (want <= 1000)"
else
  fail "the edited code never ran"
fi
rc=0; wait "$client_pid" || rc=$?; client_pid=""
[ "$rc" = 0 ] && echo "ok   the new code's Exit ended the run (status 0)" || fail "status $rc (want 0)"
grep -q "changed: Main.lua; restarting on the new code" client.log && echo "ok   the restart was announced" || fail "no restart line"
if [ "$failures" != 0 ]; then tail -30 client.log | sed 's/^/    /'; tail -5 client.out | sed 's/^/    /'; echo "watch: $failures FAILED"; exit 1; fi
echo "watch: OK"
