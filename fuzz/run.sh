#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan and runs each one for a
# bounded time, starting from the committed seeds. Fails on the first crash,
# sanitizer report, broken check, timeout or memory blow-up.
#
#   fuzz/run.sh                  every target (gedcom arguments records index),
#                                FUZZ_SECONDS (default 60) each
#   fuzz/run.sh gedcom records   only these targets
#
# Environment:
#   FUZZ_SECONDS  time per target in seconds (default 60)
#   FUZZ_JOBS     parallel fuzzing processes per target (default 1)
#   FUZZ_BUILD    build directory (default build-fuzz)
# Inputs found along the way go to $FUZZ_BUILD/corpus/<target>, crashes to
# $FUZZ_BUILD/artifacts/<target>/; the committed seeds are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD:-build-fuzz}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(gedcom arguments records index)

# Options per target: how large an input may grow, and how long one may run.
declare -A max_len=([gedcom]=16384 [arguments]=2048 [records]=2048 [index]=512)
declare -A timeout=([gedcom]=30 [arguments]=10 [records]=10 [index]=20)

runtime_present() {
  command -v clang++ >/dev/null || return 1
  local dir
  dir=$(clang++ --print-runtime-dir 2>/dev/null) || return 1
  [ -f "$dir/libclang_rt.fuzzer-$(uname -m).a" ]
}

if ! runtime_present; then
  echo "== installing clang and the libFuzzer runtime"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev
  runtime_present || { echo "clang's libFuzzer runtime is still missing" >&2; exit 1; }
fi
command -v cmake >/dev/null || { echo "cmake is missing" >&2; exit 1; }

echo "== building the fuzz targets in $build"
cmake -S . -B "$build" -DPEDCASCADE_FUZZ=ON -DPEDCASCADE_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEDCASCADE_WERROR="${PEDCASCADE_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
# The targets work in a scratch directory of their own, so every path they get is absolute.
build=$(cd "$build" && pwd)
# Their scratch directories go below one of ours, removed whatever happens.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
PEDCASCADE_FUZZ_SCRATCH=$(mktemp -d "$shm/pcfuzz.XXXXXX")
export PEDCASCADE_FUZZ_SCRATCH
trap 'rm -rf "$PEDCASCADE_FUZZ_SCRATCH"' EXIT
for target in "${targets[@]}"; do
  seeds="$PWD/fuzz/corpus/$target"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  [ -d "$seeds" ] || { echo "no seeds for $target in $seeds" >&2; exit 1; }
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target for ${seconds}s ($jobs process(es))"
  args=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout="${timeout[$target]}"
        -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts")
  [ "$jobs" -le 1 ] || args+=(-fork="$jobs")
  log="$build/fuzz_$target.log"
  if "$build/fuzz/fuzz_$target" "${args[@]}" "$corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)' "$log" | tail -2 || true
  else
    echo "fuzz_$target FAILED; the end of its log ($log):" >&2
    tail -60 "$log" >&2
    ls -l "$artifacts" >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "== fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "== fuzzing found nothing"
