#!/usr/bin/env bash
# A long fuzzing campaign: every target named (by default all that the build folder has) at the
# same time, each with --jobs processes, until it has run --runs executions in all or for
# --time seconds, whichever comes first; then a table of what each did. Not part of the test
# run. Build the fuzz preset first:
#   cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/campaign.sh [--runs N] [--time SECONDS] [--jobs J] [--out DIR] [--build DIR]
#                    [TARGET[:OPTION...]]...
# --build names another build folder of the fuzz preset (cmake --preset fuzz -B DIR), so that
# rebuilding build/fuzz cannot swap the programs under a running campaign.
# A target may carry extra options for run_fuzzer.sh after a colon, comma-separated, e.g.
# fuzz_tga:--max-len,0 to fuzz with the seeds whole. Each target works in DIR/TARGET (with the
# colon's options, DIR/TARGET-N): its new inputs in corpus/, each job's log, and any failing
# input. Exits 1 when any target found one.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

runs=10000000 seconds=1800 jobs=2 out=build/fuzz/campaign build=build/fuzz
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) break ;;
  esac
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for runner in $build/fuzz-run/*.sh; do targets+=("$(basename "$runner" .sh)"); done
fi

mkdir -p "$out"
declare -A work_of
pids=()
start=$(date +%s)
n=0
for spec in "${targets[@]}"; do
  name=${spec%%:*}
  extra=()
  work=$out/$name
  if [ "$spec" != "$name" ]; then
    IFS=, read -r -a extra <<<"${spec#*:}"
    n=$((n + 1))
    work=$out/$name-$n
  fi
  runner=$build/fuzz-run/$name.sh
  if [ ! -x "$runner" ]; then
    echo "campaign: no target $name (build the fuzz preset)" >&2
    exit 2
  fi
  (
    began=$(date +%s)
    "$runner" --runs $((runs / jobs)) --time "$seconds" --jobs "$jobs" --work "$work" \
      ${extra[@]+"${extra[@]}"} >"$work.out" 2>&1
    echo $(( $(date +%s) - began )) >"$work.seconds"
  ) &
  pids+=($!)
  work_of[$!]=$work
  echo "campaign: $spec in $work (pid $!)" >&2
done
for pid in "${pids[@]}"; do wait "$pid"; done
echo "campaign: finished after $(( $(date +%s) - start )) s" >&2

# The figures: executions summed over each target's jobs, its time on the clock, the coverage
# of everything it ended with (its seeds and the inputs it found) as libFuzzer counts it, and
# the failing inputs it left.
found=0
printf '%-16s %12s %8s %8s %7s %9s %9s\n' run executions seconds exec/s edges features findings
for pid in "${pids[@]}"; do
  work=${work_of[$pid]}
  run=$(basename "$work")
  executions=$(cat "$work.out" "$work"/fuzz-*.log 2>/dev/null |
               awk '/^stat::number_of_executed_units/ {s += $2} END {print s + 0}')
  wall=$(cat "$work.seconds")
  findings=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
             -o -name 'oom-*' \) | wc -l)
  mkdir -p "$out/found"
  rm -rf "$out/found/$run"
  cp -r "$work/corpus" "$out/found/$run"
  coverage=$("$build/fuzz-run/${run%-[0-9]*}.sh" --runs 0 --max-len 0 --work "$out/coverage" \
             --seeds "$out/found/$run" 2>&1 |
             awk '/INITED/ {for (i = 1; i <= NF; ++i) {if ($i == "cov:") c = $(i + 1);
                                                     if ($i == "ft:") f = $(i + 1)}}
                  END {print c + 0, f + 0}')
  rate=0
  if [ "$wall" -gt 0 ]; then rate=$((executions / wall)); fi
  printf '%-16s %12s %8s %8s %7s %9s %9s\n' "$run" "$executions" "$wall" "$rate" \
    ${coverage} "$findings"
  if [ "$findings" -gt 0 ]; then found=1; fi
done
exit $found
