#!/usr/bin/env bash
# Every build script answers --help at once (before any set-up or build: a script that started
# building would not answer within the test's time limit), and refuses a bad job count.
#   scripts_help.sh SOURCE_DIR
set -uo pipefail
cd "$1"
failures=0
for s in setup test demo demo-run bench fuzz render-goldens; do
  out=$(timeout 10 "scripts/$s" --help 2>&1); rc=$?
  if [ "$rc" != 0 ] || [ -z "$out" ]; then echo "FAIL scripts/$s --help: status $rc"; failures=$((failures + 1)); else echo "ok   scripts/$s --help"; fi
done
for s in test demo bench fuzz; do
  timeout 10 "scripts/$s" -j zero > /dev/null 2>&1; rc=$?
  [ "$rc" = 2 ] && echo "ok   scripts/$s -j zero: status 2" || { echo "FAIL scripts/$s -j zero: status $rc"; failures=$((failures + 1)); }
done
exit "$failures"
