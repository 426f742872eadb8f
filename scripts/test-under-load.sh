#!/usr/bin/env bash
# Runs the tests while two busy processes per core load the machine, each
# test repeated until it fails or has passed N times, and lists those that
# failed (exit status 1 when any did):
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

failed=()
# One ctest run under the virtual desktop; its failures join the list.
run() {
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  setsid bash scripts/with-desktop.sh ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout "$timeout" \
    --repeat "until-fail:$passes" "${filter[@]}" "$@" "${extra[@]}" &
  tests=$!
  wait "$tests" || true
  tests=""
  if [ -f "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
    mapfile -t -O "${#failed[@]}" failed < <(cut -d: -f2- "$dir/Testing/Temporary/LastTestsFailed.log")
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

echo "test-under-load: $(( (SECONDS - start) / 60 )) min under load, each test up to $passes passes"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-under-load: ${#failed[@]} failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "test-under-load: none failed"
