#!/usr/bin/env bash
# Builds the fuzz targets (CMake option OSKA_FUZZ, with clang: libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time.
#
#   tests/fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Seeds come from tests/fuzz/corpus/<target> (and, for the deck target, every
# deck fixture; for the report target, every fixture's expected report; for
# the table target, every table of tests/fit);
# what a run finds is kept in build-fuzz/corpus/<target>.
# A finding stops the run with a non-zero status and leaves its input in
# build-fuzz/ as crash-* or leak-* (rerun: build-fuzz/<target>_fuzz FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(deck field edit report table idf)
out=$root/build-fuzz
mkdir -p "$out"

# The targets are built by CMake in a tree of their own, with clang.
cmake -S "$root" -B "$out" -DOSKA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out" -j4 --target "${targets[@]/%/_fuzz}" > "$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; exit 1; }

for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  mkdir -p "$corpus"
  seeds=("$root/tests/fuzz/corpus/$t")
  if [ "$t" = deck ]; then
    mkdir -p "$out/seeds-deck"
    for d in "$root"/tests/decks/*/deck "$root"/OSKA.DAT; do
      [ -f "$d" ] && cp "$d" "$out/seeds-deck/$(basename "$(dirname "$d")")-$(basename "$d")"
    done
    seeds+=("$out/seeds-deck")
  fi
  if [ "$t" = report ]; then
    mkdir -p "$out/seeds-report"
    for r in "$root"/tests/decks/*/expected.report; do
      cp "$r" "$out/seeds-report/$(basename "$(dirname "$r")").report"
    done
    seeds+=("$out/seeds-report")
  fi
  if [ "$t" = table ]; then
    # Every table of the end-to-end tests, behind each first byte that
    # chooses an option (units, the least-squares model, the EBD digits).
    mkdir -p "$out/seeds-table"
    for c in "$root"/tests/fit/*.csv; do
      for b in 0 1 2 4; do
        { printf "\\$b"; cat "$c"; } > "$out/seeds-table/$(basename "$c" .csv)-$b.csv"
      done
    done
    seeds+=("$out/seeds-table")
  fi
  echo "fuzzing $t for ${seconds}s"
  log=$out/$t.log
  status=0
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 "./${t}_fuzz" -max_total_time="$seconds" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}") > "$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|SUMMARY|property failed)' "$log" || true
  if [ "$status" != 0 ]; then
    echo "fuzz target $t failed (status $status); its log:"; tail -40 "$log"
    exit 1
  fi
  if ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* >/dev/null 2>&1; then
    echo "fuzz target $t found a fault:"; ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null
    exit 1
  fi
done
