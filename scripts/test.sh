#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit and integration tests against the
# real servers in build/, the unit tests again under AddressSanitizer and UBSan in build-asan/,
# the threaded tests under ThreadSanitizer in build-tsan/, the fuzz harnesses in build-fuzz/,
# then the Debian package: built, installed and its program started. Exits non-zero when
# anything fails. Run as root on Debian 12.
#
# While the tests of build/ run (mostly waiting on servers, peers and windows), the other trees
# build beside them at the lowest priority, so the tests keep the processors whenever they
# want them; each later stage waits for its own tree.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KESTREL_JOBS:-2}
servers=$root/tests/integration/servers
logs=$root/build-logs
failures=()
# The end-to-end scripts are Python; keep their byte-code out of the source tree.
export PYTHONDONTWRITEBYTECODE=1

started=$SECONDS
section() {
    echo
    echo "==== $* ==== ($(date +%T), $(((SECONDS - started) / 60)) min in)"
}

# build <build dir> [targets...]: keeps going past a failed target so one broken file still
# lets every other test build and run, and the log shows all that is broken at once.
build() {
    local dir=$1
    shift
    local targets=()
    (($# > 0)) && targets=(--target "$@")
    cmake --build "$dir" -j "$jobs" "${targets[@]}" -- -k 0
}

# configure <build dir> <cmake options...>: quiet unless it fails.
configure() {
    local dir=$1
    shift
    mkdir -p "$dir"
    cmake -S "$root" -B "$dir" -G Ninja -DKESTREL_WERROR=ON "$@" >"$dir/configure.log" 2>&1 || {
        cat "$dir/configure.log" >&2
        return 1
    }
}

# slowest <ctest log>: the ten tests that took longest, for whoever makes the run faster.
slowest() {
    echo "The ten slowest:"
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [. ]*(Passed|\*\*\*Failed|\*\*\*Timeout|Failed).* ([0-9.]+) sec$/\3 \1/p' \
        "$1" | sort -rn | head -10 | awk '{printf "  %7.1f s  %s\n", $1, $2}'
}

# with_harness: runs its arguments with the harness's environment (servers, session bus).
with_harness() {
    (
        if [[ -f ${harness:-}/servers.env ]]; then
            set -a
            # shellcheck disable=SC1091
            source "$harness/servers.env"
            set +a
        fi
        "$@"
    )
}

# The trees built beside the tests, lowest first to be needed; each step leaves
# $logs/<step>.done holding its exit status, and its output in $logs/<step>.log.
background_builds() {
    step() {
        local name=$1
        shift
        "$@" >"$logs/$name.log" 2>&1
        echo $? >"$logs/$name.done"
    }
    asan() {
        configure "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON \
            -DKESTREL_BUILD_BENCH=OFF -DKESTREL_INTEGRATION=OFF && build "$root/build-asan"
    }
    # Only the tests that run worker threads or sockets (ctest label "threads") and what
    # they link are built.
    tsan() {
        configure "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_TSAN=ON \
            -DKESTREL_BUILD_BENCH=OFF -DKESTREL_INTEGRATION=OFF || return 1
        local targets
        mapfile -t targets < <(cd "$root/build-tsan" && ctest -N -L threads |
            sed -nE 's/^ *Test +#[0-9]+: +([^ ]+).*/\1/p')
        if [[ ${#targets[@]} -eq 0 ]]; then
            echo "no threaded tests found for ThreadSanitizer"
            return 1
        fi
        build "$root/build-tsan" "${targets[@]}"
    }
    step asan asan
    step tsan tsan
    step fuzz-build bash "$root/scripts/fuzz.sh" 0 build
    # Built without its tests (they run here), installed and started at the end.
    step package-build bash "$root/scripts/package.sh" build
}

# wait_for <step>: waits for a background step; true when it succeeded, else shows its log.
wait_for() {
    local name=$1
    while [[ ! -f $logs/$name.done ]]; do
        if ! kill -0 "$background" 2>/dev/null && [[ ! -f $logs/$name.done ]]; then
            echo "test.sh: the background builds ended before $name" >&2
            return 1
        fi
        sleep 2
    done
    if [[ $(cat "$logs/$name.done") != 0 ]]; then
        tail -n 80 "$logs/$name.log"
        return 1
    fi
    grep -E '^(package\.sh|fuzz\.sh):' "$logs/$name.log" || true
    return 0
}

rm -rf "$logs"
mkdir -p "$logs"
rm -f "$root/build/ctest.log" "$root/build-asan/ctest.log" "$root/build-tsan/ctest.log"

section "setup"
bash "$root/scripts/setup.sh" || { echo "test.sh: setup failed" >&2; exit 1; }

section "format and layers"
# The tree stays formatted: every tracked source, checked without changing anything.
if command -v clang-format >/dev/null && git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror) ||
        failures+=("format")
    # No include or link runs from a lower layer up to a higher one.
    bash "$root/scripts/check-layers.sh" || failures+=("layers")
else
    failures+=("format and layers (no clang-format or not a git checkout)")
fi

section "build (build/)"
# Optimised as the program ships, with line tables only: full debug information costs a third of
# the compile time, and a failing test's backtrace needs no more than lines.
if configure "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_INTEGRATION=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"; then
    build "$root/build" || failures+=("build")
else
    failures+=("configure")
fi

section "the other trees build beside the tests (logs in build-logs/)"
(
    # Lowest priority first, so that everything it starts inherits it.
    renice -n 19 -p "$BASHPID" >/dev/null
    background_builds
) </dev/null &
background=$!

if [[ -f $root/build/CTestTestfile.cmake ]]; then
    section "real servers"
    harness=$(mktemp -d /tmp/kestrel-it.XXXXXX)
    trap 'bash "$servers/stop-all.sh" "$harness" >/dev/null 2>&1; rm -rf "$harness"' EXIT
    if bash "$servers/start-all.sh" "$harness"; then
        section "tests (unit + integration)"
        with_harness bash -c 'cd "$1/build" && ctest --output-on-failure -j "$2"' _ "$root" "$jobs" \
            2>&1 | tee "$root/build/ctest.log"
        [[ ${PIPESTATUS[0]} -eq 0 ]] || failures+=("tests")
        slowest "$root/build/ctest.log"
    else
        failures+=("servers")
    fi
fi

section "unit tests under ASan/UBSan (build-asan/)"
if wait_for asan; then
    (
        export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
        export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
        export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        # The D-Bus facilities of the unit tests want a session bus too.
        with_harness bash -c 'cd "$1/build-asan" && ctest -L unit --output-on-failure -j "$2"' _ \
            "$root" "$jobs"
    ) 2>&1 | tee "$root/build-asan/ctest.log"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failures+=("sanitizer tests")
    slowest "$root/build-asan/ctest.log"
else
    failures+=("sanitizer build")
fi

section "threaded tests under ThreadSanitizer (build-tsan/)"
if wait_for tsan; then
    (
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
        with_harness bash -c 'cd "$1/build-tsan" && ctest -L threads --output-on-failure -j "$2"' _ \
            "$root" "$jobs"
    ) 2>&1 | tee "$root/build-tsan/ctest.log"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failures+=("tsan tests")
else
    failures+=("tsan build")
fi

section "fuzzing (build-fuzz/)"
# Eighteen harnesses, two at a time, 15 s each; KESTREL_FUZZ_SECONDS gives them longer.
if wait_for fuzz-build; then
    bash "$root/scripts/fuzz.sh" "${KESTREL_FUZZ_SECONDS:-15}" run || failures+=("fuzzing")
else
    failures+=("fuzz build")
fi

section "Debian package (build-deb/)"
# Built above without its tests (they ran here), then checked, installed, and the installed
# program started as an ordinary user and as root under Xvfb.
if wait_for package-build; then
    bash "$root/scripts/package.sh" check || failures+=("package")
else
    failures+=("package build")
fi
wait "$background" 2>/dev/null

section "result"
# One count over the three runs, from ctest's own "N tests failed out of M" lines.
passed=0
failed=0
for log in "$root/build/ctest.log" "$root/build-asan/ctest.log" "$root/build-tsan/ctest.log"; do
    [[ -f $log ]] || continue
    line=$(grep -E 'tests? failed out of [0-9]+' "$log" | tail -1) || continue
    read -r f m < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line")
    passed=$((passed + m - f))
    failed=$((failed + f))
done
status=0
if [[ ${#failures[@]} -gt 0 ]]; then
    echo "test.sh: FAILED: ${failures[*]}"
    status=1
else
    echo "test.sh: all builds and tests passed"
fi
echo "ctest: $passed passed, $failed failed"
exit $status
