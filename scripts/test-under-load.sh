#!/usr/bin/env bash
# Runs the tests while two busy processes per core load the machine, each
# test repeated until it fails or has passed N times, and lists those that
# failed; it says how many tests ran, and exits 1 when any failed or when a
# run could not start or ran fewer tests than it was asked for:
#   test-under-load.sh [--asan] [-n N] [-R REGEX] [-- CTEST-ARGS...]
# --asan  the sanitizer build ./build-asan, run as test-sanitized.sh runs it
#         (otherwise the release build ./build, as test.sh runs it)
# -n N    passes each test must make (default 3)
# -R      only the tests whose names match REGEX
# --      the rest goes to every ctest run (say `-- -LE tier3`)
set -euo pipefail
cd "$(dirname "$0")/.."
asan=0; passes=3; filter=(); extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) asan=1 ;;
    -n) passes="$2"; shift ;;
    -R) filter=(-R "$2"); shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "usage: $0 [--asan] [-n N] [-R REGEX] [-- CTEST-ARGS...]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh
if [ "$asan" = 1 ]; then
  dir=build-asan timeout=600
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTAVOLUNE_SANITIZE=ON \
    -DTAVOLUNE_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build timeout=300
  bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

# The load and each test run get process groups of their own, stopped
# however this script ends; should it be killed outright, the load's watch
# of this script stops the load.
setsid bash -c 'stress-ng --cpu "$1" --quiet 2>/dev/null & while kill -0 "$2" 2>/dev/null; do sleep 1; done; kill -- "-$$"' \
  _ "$(( 2 * $(nproc) ))" $$ &
load=$! tests=""
trap 'kill -TERM -- "-$load" ${tests:+"-$tests"} 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM HUP

failed=() problems=() ran=0
# One ctest run under the virtual desktop; its failures join the list. A run
# that could not start, or ran fewer tests than it was asked for, is a
# problem of its own: it never reads as a pass.
run() {
  local log="$dir/Testing/Temporary/UnderLoad.log" listing asked total status=0 before=${#failed[@]} what="ctest${*:+ $*}"
  if ! listing=$(ctest --test-dir "$dir" -N "${filter[@]}" "$@" "${extra[@]}" 2>&1); then
    problems+=("ctest could not list the tests of $dir: $(tail -n 1 <<<"$listing")")
    return 0
  fi
  asked=$(sed -n 's/^Total Tests: \([0-9]*\)$/\1/p' <<<"$listing")
  [ "${asked:-0}" -gt 0 ] || return 0
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log" "$log"
  setsid bash -c 'bash scripts/with-desktop.sh ctest "$@" 2>&1 | tee "$0"; exit "${PIPESTATUS[0]}"' "$log" \
    --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout "$timeout" --no-tests=error \
    --repeat "until-fail:$passes" "${filter[@]}" "$@" "${extra[@]}" &
  tests=$!
  wait "$tests" || status=$?
  tests=""
  if [ -f "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
    mapfile -t -O "${#failed[@]}" failed < <(cut -d: -f2- "$dir/Testing/Temporary/LastTestsFailed.log")
  fi
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" 2>/dev/null | tail -n 1)
  if [ -z "$total" ]; then
    problems+=("$what ended (exit $status) without running its $asked tests; its last lines:")
    mapfile -t -O "${#problems[@]}" problems < <(tail -n 5 "$log" 2>/dev/null | sed 's/^/    /')
    return 0
  fi
  ran=$((ran + total))
  [ "$total" = "$asked" ] || problems+=("$what ran $total of the $asked tests asked for")
  if [ "$status" != 0 ] && [ ${#failed[@]} = "$before" ]; then
    problems+=("$what exited $status with no failed test named")
  fi
}

start=$SECONDS
if [ "$asan" = 1 ]; then
  # The tiers and their settings are those of test-sanitized.sh.
  unleakable='ImagePipeline.AVideoThatCannotBeOpenedMovesOnToTheNextCandidate'
  export QT_XCB_GL_INTEGRATION=none
  run -LE tier3 -E "$unleakable"
  if [ ${#filter[@]} -eq 0 ] || grep -qE -- "${filter[1]}" <<<"$unleakable"; then
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 run -R "$unleakable"  # the last -R wins
  fi
  unset QT_XCB_GL_INTEGRATION
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 run -L tier3
else
  run
fi

echo "test-under-load: $ran tests ran in $(( (SECONDS - start) / 60 )) min under load, each up to $passes passes"
status=0
if [ "$ran" = 0 ] && [ ${#problems[@]} = 0 ]; then problems+=("no test matched what was asked for"); fi
if [ ${#problems[@]} -gt 0 ]; then
  echo "test-under-load: the runs did not all run:"
  printf '  %s\n' "${problems[@]}"
  status=1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-under-load: ${#failed[@]} failed:"
  printf '  %s\n' "${failed[@]}"
  status=1
fi
[ "$status" = 0 ] && echo "test-under-load: none failed"
exit "$status"
