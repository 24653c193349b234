#!/usr/bin/env bash
# harbel-client as a process: how each kind of ending shows in its exit status and its output.
#   run_client_test.sh BUILD/apps
# Every row: arguments, the expected status, a line the output must hold. Nothing listens on the
# loopback ports used (9), so nothing here needs a server.
set -uo pipefail
cd "$(dirname "$0")/../../.."
bin=$1
client=$bin/client/harbel-client pack=$bin/pack/harbel-pack
work=$(mktemp -d "${TMPDIR:-/tmp}/harbel-client-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$("$client" --content-version)
"$pack" --content demo/v1 --manifest demo/v1/manifest.json --out "$work/v1" --content-version "$version" > /dev/null || exit 1
# Every bundle on the content network, which cannot be reached: the boot cannot load its data.
"$pack" --content demo --manifest demo/v2/manifest.json --out "$work/remote" --content-version "$version" > /dev/null || exit 1
# Scripts that raise in every frame.
cp -r demo/v1 "$work/broken-src"
sed -i 's/^function LuaUpdate(deltaTime)$/function LuaUpdate(deltaTime) error("broken update")/' "$work/broken-src/Lua/Main.lua"
"$pack" --content "$work/broken-src" --manifest "$work/broken-src/manifest.json" --out "$work/broken" --content-version "$version" > /dev/null || exit 1
# Scripts that never call Exit.
cp -r demo/v1 "$work/idle-src"
sed -i 's/^    ApplicationManager.Exit()$/    -- stays/' "$work/idle-src/Lua/Main.lua"
grep -q -- '-- stays' "$work/idle-src/Lua/Main.lua" || { echo "FAIL: the idle content was not made"; exit 1; }
"$pack" --content "$work/idle-src" --manifest "$work/idle-src/manifest.json" --out "$work/idle" --content-version "$version" > /dev/null || exit 1
touch "$work/a-file"

failures=0
row() {  # row NAME STATUS LINE ARGS...
  local name=$1 want=$2 line=$3; shift 3
  local out=$work/$name.out rc=0
  "$client" --loopback-servers 9:9 --quiet "$@" < /dev/null > "$out" 2>&1 || rc=$?
  if [ "$rc" != "$want" ] || ! grep -qF -- "$line" "$out"; then
    echo "FAIL $name: status $rc (want $want), line \"$line\""; sed 's/^/    /' "$out" | tail -15
    failures=$((failures + 1))
  else
    echo "ok   $name: status $rc"
  fi
}

row unwritable-data 2 "cannot be written" --content "$work/v1" --data "$work/a-file/data"
row boot-stopped 3 "boot stopped at loaddata: " --content "$work/remote" --data "$work/d1" --fps 100 --timeout 20
# Paced rows with seconds of margin: the boot's loads take real time, whatever the frame count.
row lua-exceptions 4 "scripts ran; timeout reached; " --content "$work/broken" --data "$work/d2" --fps 100 --timeout 5
row frame-limit 5 "scripts ran; frame limit reached; 0 Lua exceptions" --content "$work/idle" --data "$work/d3" --fps 100 --frames 500
row timeout 6 "scripts ran; timeout reached; 0 Lua exceptions" --content "$work/idle" --data "$work/d4" --fps 100 --timeout 5
row help 0 "Exit status:" --help
row bad-timeout 2 "bad or missing value for --timeout" --timeout -1
row unknown-option 2 "harbel-client: unknown option --no-such-option" --no-such-option
# The content folder as the one positional argument, the UDP port left to default.
row positional-content 5 "scripts ran; frame limit reached" "$work/idle" --loopback-servers 9 --data "$work/d7" --fps 100 --frames 300
row two-content-folders 2 "bad argument" "$work/idle" "$work/v1"

# --profile-out: the launch steps and frames as a Chrome trace and a CSV; terminal log lines carry
# the frame number and time, --log-filter keeps one component (and errors), and the loading bar
# ends with its "done" line.
"$client" "$work/idle" --loopback-servers 9:9 --data "$work/d6" --fps 100 --frames 150 --profile-out "$work/p.json" \
  --log-filter LuaManager < /dev/null > "$work/profile.out" 2> "$work/profile.err"
profile_ok=1
for want in '"displayTimeUnit":"ms","traceEvents":[' '"name":"setup","cat":"launch","ph":"X"' '"name":"loadlua","cat":"launch"' \
            '"name":"frame 100","cat":"frame"'; do
  grep -qF -- "$want" "$work/p.json" || { echo "FAIL profile: no $want"; profile_ok=0; }
done
grep -q '^launch,luaStart,' "$work/p.json.csv" && [ "$(grep -c '^frame,' "$work/p.json.csv")" -ge 140 ] ||
  { echo "FAIL profile csv"; head -3 "$work/p.json.csv"; profile_ok=0; }
grep -qE '^\[f[0-9]+ [0-9]+\.[0-9]{3}s\] \[LuaManager\]Initialize$' "$work/profile.err" || { echo "FAIL no stamped [LuaManager] line"; profile_ok=0; }
grep -v 'LuaManager\|Error: \|Exception: \|Assert: ' "$work/profile.err" | grep -q . && { echo "FAIL --log-filter let other lines through"; profile_ok=0; }
grep -qE '\] \[#{30}\] done$' "$work/profile.out" || { echo "FAIL no done line"; profile_ok=0; }
[ "$profile_ok" = 1 ] && echo "ok   profile, log lines, done line" || { sed 's/^/    /' "$work/profile.err" | head; failures=$((failures + 1)); }
# The built-in scene's bar steps every ten frames: 25 frames draw three different pictures.
row ui-snapshots 5 "frames: 25 " --data "$work/d5" --fps 0 --frames 25 --ui-snapshots "$work/snaps"
shots=$(ls "$work/snaps" 2>/dev/null | tr '\n' ' ')
if [ "$shots" != "ui_000001.png ui_000010.png ui_000020.png " ]; then
  echo "FAIL ui-snapshots: pictures $shots"; failures=$((failures + 1))
else
  echo "ok   ui-snapshots: $shots"
fi
row ui-snapshots-not-a-folder 2 "is not a folder that can be made" --ui-snapshots "$work/a-file/snaps"

# SIGTERM and SIGINT: the orderly quit (the scripts' Exit, the summary), status 128 + signal.
for sig in TERM INT; do
  out=$work/sig-$sig.out
  log=$work/sig-$sig.log
  "$client" --loopback-servers 9:9 --log-file "$log" --content "$work/v1" --data "$work/sig-$sig" --fps 100 --timeout 60 \
    < /dev/null > "$out" 2>&1 &
  pid=$!
  # Signalled while the scripts run (they would exit by themselves two seconds later).
  for _ in $(seq 1 600); do grep -q 'Main.Awake' "$log" 2>/dev/null && break; sleep 0.05; done
  kill -"$sig" "$pid"
  rc=0; wait "$pid" || rc=$?
  want=$((128 + $(kill -l "$sig")))
  # The orderly quit: the scripts were torn down, the preferences and the BI queue are on disk.
  if [ "$rc" = "$want" ] && grep -q "quitting" "$out" && grep -q "stopped by a signal" "$out" && grep -q '^frames: ' "$out" &&
     ! grep -q '\[Demo\] Exit' "$log" && grep -q '\[Demo\] LuaDestroy' "$log" &&
     grep -q '"FirstOpenTime"' "$work/sig-$sig/prefs.json" && [ -s "$work/sig-$sig/bi_cache.json" ]; then
    echo "ok   SIG$sig: status $rc"
  else
    echo "FAIL SIG$sig: status $rc (want $want)"; tail -5 "$out" | sed 's/^/    /'; failures=$((failures + 1))
  fi
done
# Pointer lines on the input press the built-in scene's button (a malformed one is reported).
out=$work/pointer.out
(sleep 1; printf 'tap 960 420\ntap x\n') | "$client" --data "$work/d-pointer" --frames 120 --fps 30 > "$out" 2>&1  # typed once the scene runs
if grep -qF "pointer tap (960, 420): over Button" "$out" && grep -qF "[Demo] button clicked 1" "$out" &&
   grep -qF "tap X Y: two finite numbers" "$out"; then
  echo "ok   pointer lines"
else
  echo "FAIL pointer lines"; tail -8 "$out" | sed 's/^/    /'; failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "client: OK" || { echo "client: $failures FAILED"; exit 1; }
