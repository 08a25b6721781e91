#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build-fuzz and runs each of them for a bounded
# time from its seed corpus. Fails on a crash, a sanitizer report, a leak, a slow input or a
# broken property; prints each harness's executions per second.
#
#   scripts/fuzz.sh [seconds-per-harness] [build|run|all]
#
# "build" only builds the harnesses, "run" only runs them (built before), "all" (the default)
# does both. KESTREL_JOBS harnesses (default 2) run at once, each for the whole time on a core
# of its own.
#
# Inputs that fail are kept in build-fuzz/artifacts/; the corpora grown by a run stay in
# build-fuzz/corpus/ and never touch the seeds in tests/fuzz/corpus/.
set -euo pipefail

seconds=${1:-25}
step=${2:-all}
jobs=${KESTREL_JOBS:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_FUZZ_BUILD:-$root/build-fuzz}

if [[ $step != run ]]; then
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
        -DKESTREL_FUZZ=ON -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target fuzzers
fi
[[ $step == build ]] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}
export QT_QPA_PLATFORM=offscreen

mkdir -p "$build/artifacts" "$build/corpus"

# fuzz_one <harness>: runs it, then leaves its one-line result in artifacts/<name>.result.
fuzz_one() {
    local exe=$1 name=${1##*/fuzz_}
    local seeds=$root/tests/fuzz/corpus/$name work=$build/corpus/$name
    local log=$build/artifacts/$name.log result=ok
    mkdir -p "$work"
    local corpora=("$work")
    [[ -d $seeds ]] && corpora+=("$seeds")
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "${corpora[@]}" \
        >"$log" 2>&1 || result=FAILED
    local runs rate
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    printf '%-16s %-7s %10s execs/s %12s runs\n' "$name" "$result" "${rate:-?}" "${runs:-?}" \
        >"$build/artifacts/$name.result"
}

harnesses=()
for exe in "$build"/tests/fuzz/fuzz_*; do
    [[ -f $exe && -x $exe ]] && harnesses+=("$exe")
done
if ((${#harnesses[@]} == 0)); then
    echo "fuzz.sh: no harness in $build/tests/fuzz (build them first)" >&2
    exit 1
fi
echo "fuzz.sh: ${#harnesses[@]} harnesses, ${seconds}s each, $jobs at a time"
rm -f "$build"/artifacts/*.result
running=0
for exe in "${harnesses[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$exe" &
    running=$((running + 1))
done
wait || true

failed=()
echo
for exe in "${harnesses[@]}"; do
    name=${exe##*/fuzz_}
    result=$build/artifacts/$name.result
    if [[ ! -f $result ]] || grep -q ' FAILED ' "$result"; then
        failed+=("$name")
        echo "== $name failed; the end of its log:"
        tail -n 40 "$build/artifacts/$name.log"
    fi
done
cat "$build"/artifacts/*.result
if ((${#failed[@]})); then
    echo "fuzzing failed: ${failed[*]} (inputs and logs in $build/artifacts/)"
    exit 1
fi
