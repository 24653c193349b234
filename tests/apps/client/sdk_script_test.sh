#!/usr/bin/env bash
# harbel-client --sdk-script: the scripted store, sign-in and deep-link reports reach the built-in
# Lua listener in the SDK manager's order (a purchase before a restore of the same frame, deep
# links held until the scripts say their handlers are in place), and a broken script is refused.
#   sdk_script_test.sh BUILD/apps
set -uo pipefail
cd "$(dirname "$0")/../../.."
client=$1/client/harbel-client
work=$(mktemp -d "${TMPDIR:-/tmp}/harbel-sdk-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$client" --sdk-script tests/apps/client/sdk_script.jsonl --data "$work/data" --frames 60 --fps 60 > "$work/out" 2>&1
# Terminal log lines begin with the frame number and time ("[f12 0.200s] "): left out here.
lines=$(sed -E 's/^\[f[0-9]+ [0-9]+\.[0-9]+s\] //' "$work/out" | grep -E '^\[SdkScript\] (Lua|frame 19)' | sed -E 's/^\[SdkScript\] //; s/ (PurchaseStatus|Result|Message|deepLinkData)=.*//; s/ \(line [0-9]+\)//')
want='Lua LuaOnPurchaseUpdated
Lua LuaOnPurchased
Lua Finish(gems_100)
Lua LuaOnRestored
Lua LuaOnLogin
Lua LuaOnLogin
frame 19: handlersReady
Lua LuaOnDeepLinkReceived'
[ "$lines" = "$want" ] || fail "events in the wrong order or missing:"$'\n'"$lines"$'\n'"--- expected:"$'\n'"$want"
grep -q 'AppsFlyer UpdateDeepLinkReferrer break' "$work/out" || fail "the deep link was not held before handlersReady"
grep -q 'ProductId=gems_100 OrderId=nil' "$work/out" || fail "the purchase's fields did not reach Lua"

printf '{"frame":1,"event":"purchase"}\n{"frame":"two","event":"login"}\n' > "$work/bad.jsonl"
"$client" --sdk-script "$work/bad.jsonl" --frames 1 > "$work/bad.out" 2>&1
rc=$?
[ "$rc" = 2 ] || fail "a broken script exited $rc, not 2"
grep -q 'line 2: "frame" must be a whole number' "$work/bad.out" || fail "the broken line was not named: $(cat "$work/bad.out")"
printf '{"frame":1,"event":"teleport"}\n' > "$work/unknown.jsonl"
"$client" --sdk-script "$work/unknown.jsonl" --frames 1 > "$work/unknown.out" 2>&1
grep -q 'line 1: unknown event "teleport"' "$work/unknown.out" || fail "an unknown event was accepted"

[ "$failures" = 0 ] && echo "sdk script: all checks passed"
exit "$failures"
