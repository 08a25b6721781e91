#!/usr/bin/env bash
# Runs the built test trees again and again with busy loops on the processors, to find the tests
# that fail only now and then on a loaded machine. Run scripts/test.sh (or build the trees) first;
# run as root (the peer chat's tests make network namespaces).
#
#   bash scripts/stress-tests.sh [runs]        # default 10 runs of every label
#
# Environment:
#   KESTREL_STRESS_TREES     build trees to run, default "build build-asan"
#   KESTREL_STRESS_LOAD      busy loops beside the tests, default 2
#   KESTREL_STRESS_PARALLEL  labels that run with ctest -j2 as scripts/test.sh runs them (the
#                            rest one test at a time), default "unit integration"
#
# Every label of a tree is run, except one whose tests all belong to a label run before it
# (each of "threads", "netns", "dbus", "iptux" is part of "unit"): its tests ran as often.
# Each failed run's output is kept in stress-logs/; a table of runs and failures per tree and
# label comes last, and the exit status is non-zero when any run failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
trees=${KESTREL_STRESS_TREES:-build build-asan}
load=${KESTREL_STRESS_LOAD:-2}
parallel=" ${KESTREL_STRESS_PARALLEL:-unit integration} "
logs=$root/stress-logs
servers=$root/tests/integration/servers

[[ $runs =~ ^[1-9][0-9]*$ ]] || {
    echo "stress-tests.sh: runs must be a positive number" >&2
    exit 2
}
mkdir -p "$logs"

busy=()
harness=
cleanup() {
    ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null
    if [[ -n $harness ]]; then
        bash "$servers/stop-all.sh" "$harness" >/dev/null 2>&1
        rm -rf "$harness"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The servers and the session bus, as scripts/test.sh starts them.
harness=$(mktemp -d /tmp/kestrel-stress.XXXXXX)
bash "$servers/start-all.sh" "$harness" || {
    echo "stress-tests.sh: the servers did not start" >&2
    exit 1
}
set -a
# shellcheck disable=SC1091
source "$harness/servers.env"
set +a
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

for ((i = 0; i < load; i++)); do
    (while :; do :; done) &
    busy+=($!)
done
echo "stress-tests.sh: $runs runs per label, $load busy loops, trees: $trees ($(nproc) processors)"

# tests_of <tree> <label>: the names of the label's tests, sorted.
tests_of() {
    (cd "$1" && ctest -N -L "^$2\$") | sed -nE 's/^ *Test +#[0-9]+: +([^ ]+).*/\1/p' | sort
}

table=()
failed_runs=0
started=$SECONDS
for tree in $trees; do
    dir=$root/$tree
    if [[ ! -f $dir/CTestTestfile.cmake ]]; then
        echo "stress-tests.sh: $tree is not built; skipping it" >&2
        table+=("$(printf '%-11s %-12s %s' "$tree" "-" "not built")")
        failed_runs=$((failed_runs + 1))
        continue
    fi
    mapfile -t labels < <(cd "$dir" && ctest --print-labels | sed -n 's/^ \{2\}//p')
    # "unit" and "integration" first: the others are mostly parts of them.
    ordered=()
    for l in unit integration; do [[ " ${labels[*]} " == *" $l "* ]] && ordered+=("$l"); done
    for l in "${labels[@]}"; do [[ $l == unit || $l == integration ]] || ordered+=("$l"); done
    covered=$(mktemp)
    for label in "${ordered[@]}"; do
        mine=$(mktemp)
        tests_of "$dir" "$label" >"$mine"
        if [[ -s $covered ]] && [[ -z $(comm -23 "$mine" "$covered") ]]; then
            table+=("$(printf '%-11s %-12s %s' "$tree" "$label" "its tests ran with the labels above")")
            rm -f "$mine"
            continue
        fi
        j=1
        [[ $parallel == *" $label "* ]] && j=2
        fails=0
        label_started=$SECONDS
        for ((n = 1; n <= runs; n++)); do
            out=$logs/$tree-$label-$n.log
            if (cd "$dir" && ctest -L "^$label\$" -j "$j" --output-on-failure) >"$out" 2>&1; then
                rm -f "$out"
                echo "  $tree $label run $n/$runs: passed"
            else
                fails=$((fails + 1))
                echo "  $tree $label run $n/$runs: FAILED ($(grep -cE '\*\*\*(Failed|Timeout)|Exception' "$out") tests; $out)"
                grep -E '^\s+[0-9]+ - ' "$out" | sed 's/^/      /'
            fi
        done
        failed_runs=$((failed_runs + fails))
        table+=("$(printf '%-11s %-12s %2d runs, ctest -j%d, %d failed, %d tests each, %d min' \
            "$tree" "$label" "$runs" "$j" "$fails" "$(wc -l <"$mine")" \
            $(((SECONDS - label_started) / 60)))")
        sort -u "$covered" "$mine" -o "$covered"
        rm -f "$mine"
    done
    rm -f "$covered"
done

echo
echo "stress-tests.sh: $(((SECONDS - started) / 60)) min, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${table[@]}"
if ((failed_runs > 0)); then
    echo "stress-tests.sh: $failed_runs failed runs (logs in stress-logs/)"
    exit 1
fi
echo "stress-tests.sh: no failure"
