#!/usr/bin/env bash
# A bounded coverage-guided run of the record-file fuzz target
# (tests/fuzz/record_file_fuzz.cpp) with AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from the kept corpus.
#
# Usage: bash tools/fuzz.sh [seconds] [jobs]      (default: 60 seconds, 1 job)
#
# Engine: libFuzzer when Clang builds the project, else AFL++ in persistent
# mode on a GCC build with trace-pc coverage (tests/fuzz/afl_coverage.cpp).
# MORVANE_FUZZ_ENGINE=afl skips libFuzzer. Every input must finish within
# 1 s and allocate no block beyond 64 MiB.
#
# Exit status: 0 when nothing was found, or when this machine has no engine
# (it says so); 1 when an engine is here but the fuzz target does not
# configure or build with it, or when an input crashed, tripped a sanitizer,
# ran over 1 s or asked for more memory: those inputs are copied to
# build/fuzz-findings/, to be kept in tests/fuzz/crashers/ once mended.
# MORVANE_FUZZ_BUILD names another folder for the builds and findings.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD

SECONDS_TO_RUN=${1:-60}
JOBS=${2:-1}
CORPUS=tests/fuzz/corpus
BUILD=${MORVANE_FUZZ_BUILD:-build}
FINDINGS=$BUILD/fuzz-findings
LIMIT_MB=64
AFL_RUNTIME=/usr/lib/afl

configure_and_build() {  # build-dir target cmake-arguments...
    local dir=$1 target=$2
    shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=OFF "$@" >"$dir.log" 2>&1 &&
        cmake --build "$dir" -j "$(nproc)" --target "$target" >>"$dir.log" 2>&1
}

found() {  # files...
    mkdir -p "$FINDINGS"
    cp "$@" "$FINDINGS"/
    echo "fuzz: $# input(s) crashed, tripped a sanitizer, ran over 1 s or asked for over $LIMIT_MB MiB:" >&2
    ls -1 "$FINDINGS" >&2
    exit 1
}

run_libfuzzer() {
    local dir=$BUILD/fuzz-libfuzzer
    rm -rf "$dir/corpus" "$dir/artifacts" "$dir"/fuzz-*.log "$dir/run.log"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    local parallel=()
    ((JOBS > 1)) && parallel=(-jobs="$JOBS" -workers="$JOBS")
    local status=0
    # From its own folder, where libFuzzer leaves the jobs' logs.
    (cd "$dir" && ./bin/record_file_fuzzer -max_total_time="$SECONDS_TO_RUN" -timeout=1 -malloc_limit_mb=$LIMIT_MB \
        -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=artifacts/ "${parallel[@]}" \
        corpus "$SOURCE/$CORPUS" >run.log 2>&1) || status=$?
    shopt -s nullglob
    local logs=("$dir"/run.log "$dir"/fuzz-*.log) artifacts=("$dir"/artifacts/*)
    local execs
    execs=$(awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }' "${logs[@]}")
    echo "fuzz: libFuzzer ran $execs inputs in ${SECONDS_TO_RUN}s with $JOBS job(s)"
    if ((${#artifacts[@]} > 0)); then
        tail -n 40 "${logs[@]}" >&2
        found "${artifacts[@]}"
    fi
    if ((status != 0)); then
        tail -n 40 "$dir"/run.log >&2
        echo "fuzz: libFuzzer ended with status $status" >&2
        exit 1
    fi
}

run_afl() {
    local bin=$BUILD/fuzz-afl/bin/record_file_fuzzer_afl out=$BUILD/fuzz-afl/findings
    rm -rf "$out"
    export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
    export ASAN_OPTIONS="abort_on_error=1:symbolize=0:detect_leaks=1:allocator_may_return_null=0:max_allocation_size_mb=$LIMIT_MB"
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:symbolize=0"
    local pids=()
    for ((job = 0; job < JOBS; ++job)); do
        local role="-S job$job"
        ((job == 0)) && role="-M job0"
        # shellcheck disable=SC2086
        afl-fuzz $role -i "$CORPUS" -o "$out" -V "$SECONDS_TO_RUN" -t 1000 -m none -- "$bin" \
            >"$BUILD/fuzz-afl/job$job.log" 2>&1 &
        pids+=($!)
    done
    local status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
    local execs=0
    for stats in "$out"/*/fuzzer_stats; do
        execs=$((execs + $(awk '$1 == "execs_done" { print $3 }' "$stats")))
    done
    echo "fuzz: AFL++ ran $execs inputs in ${SECONDS_TO_RUN}s with $JOBS job(s)"
    shopt -s nullglob
    local bad=("$out"/*/crashes/id:* "$out"/*/hangs/id:*)
    if ((${#bad[@]} > 0)); then found "${bad[@]}"; fi
    if ((status != 0)); then
        echo "fuzz: afl-fuzz failed (status $status); see $BUILD/fuzz-afl/job0.log" >&2
        exit 1
    fi
}

# An engine is here when it can link a fuzz target at all: a Clang without
# its fuzzer runtime (libclang-rt) is none, and neither is afl-fuzz without
# its driver library. Once one is here, a fuzz target that does not build
# with it is a fault in the tree, not a reason to skip.
libfuzzer_is_here() {
    [[ ${MORVANE_FUZZ_ENGINE:-} != afl && -n $CLANGXX ]] || return 1
    local probe=$BUILD/fuzz-probe
    mkdir -p "$probe"
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
    "$CLANGXX" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >"$probe/probe.log" 2>&1
}
afl_is_here() { command -v afl-fuzz >/dev/null && [[ -f $AFL_RUNTIME/libAFLDriver.a ]]; }

target_does_not_build() {  # engine build-dir
    tail -n 30 "$2.log" >&2
    echo "fuzz: $1 is here, but the fuzz target does not configure or build with it; see $2.log" >&2
    exit 1
}

rm -rf "$FINDINGS"
mkdir -p "$BUILD"
# The Clang the test command uses, else any.
CLANG=$(command -v clang-14 || command -v clang || true)
CLANGXX=$(command -v clang++-14 || command -v clang++ || true)
if libfuzzer_is_here; then
    configure_and_build "$BUILD/fuzz-libfuzzer" record_file_fuzzer -DCMAKE_C_COMPILER="$CLANG" \
        -DCMAKE_CXX_COMPILER="$CLANGXX" -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link ||
        target_does_not_build libFuzzer "$BUILD/fuzz-libfuzzer"
    echo "fuzz: libFuzzer, ${SECONDS_TO_RUN}s, $JOBS job(s)"
    run_libfuzzer
elif afl_is_here; then
    configure_and_build "$BUILD/fuzz-afl" record_file_fuzzer_afl -DMORVANE_AFL_RUNTIME="$AFL_RUNTIME" ||
        target_does_not_build AFL++ "$BUILD/fuzz-afl"
    echo "fuzz: AFL++, ${SECONDS_TO_RUN}s, $JOBS job(s)"
    run_afl
else
    echo "fuzz: skipped: this machine has neither Clang with libFuzzer nor AFL++ with its driver" >&2
    exit 0
fi
echo "fuzz: no crash, no sanitizer report, no input over 1 s, no allocation over $LIMIT_MB MiB"
