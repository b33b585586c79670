#!/usr/bin/env bash
# A long fuzzing campaign: every target named (by default all that the build folder has) at the
# same time, each with --jobs processes, until it has run --runs executions in all or for
# --time seconds, whichever comes first; then a table of what each did. Not part of the test
# run. Build the fuzz preset first:
#   cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/campaign.sh [--runs N] [--time SECONDS] [--jobs J] [--out DIR] [--build DIR]
#                    [--summary] [TARGET[:OPTION,...]]...
# --build names another build folder of the fuzz preset (cmake --preset fuzz -B DIR), so that
# rebuilding build/fuzz cannot swap the programs under a running campaign. A target may carry
# extra options for run_fuzzer.sh after a colon, comma-separated, e.g. fuzz_tga:--max-len,0 to
# fuzz with the seeds whole. Each target works in DIR/TARGET (with the colon's options,
# DIR/TARGET-N, N counting such targets): its new inputs in corpus/, each job's log, and any
# failing input. --summary only prints the table of an earlier campaign with the same targets.
# Exits 1 when any target left a failing input. Everything runs from main, which bash has read
# whole before it starts, so that editing this file cannot change a campaign under way.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# Starts one target in the background, in the work folder given.
start_target() {
  local runner=$1 work=$2
  shift 2
  (
    began=$(date +%s)
    "$runner" --runs $((runs / jobs)) --time "$seconds" --jobs "$jobs" --work "$work" "$@" \
      >"$work.out" 2>&1
    echo $(( $(date +%s) - began )) >"$work.seconds"
  ) &
  echo "campaign: $(basename "$work") in $work (pid $!)" >&2
}

# One line of the table: executions summed over the target's jobs (from the jobs' logs, or from
# its own output when it ran as one job), its time on the clock, the coverage of everything it
# ended with (its seeds and the inputs it found) as libFuzzer counts it, and the failing inputs
# it left.
summarise() {
  local runner=$1 work=$2 run logs executions wall findings coverage rate=0
  run=$(basename "$work")
  logs=("$work"/fuzz-*.log)
  if [ ! -e "${logs[0]}" ]; then logs=("$work.out"); fi
  executions=$(awk '/^stat::number_of_executed_units/ {s += $2} END {print s + 0}' "${logs[@]}")
  wall=$(cat "$work.seconds" 2>/dev/null || echo 0)
  findings=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
             -o -name 'oom-*' \) | wc -l)
  coverage=$("$runner" --runs 0 --max-len 0 --work "$out/coverage" --seeds "$work/corpus" 2>&1 |
             awk '/INITED/ {for (i = 1; i <= NF; ++i) {if ($i == "cov:") c = $(i + 1);
                                                     if ($i == "ft:") f = $(i + 1)}}
                  END {print c + 0, f + 0}')
  if [ "$wall" -gt 0 ]; then rate=$((executions / wall)); fi
  printf '%-16s %12s %8s %8s %7s %9s %9s\n' "$run" "$executions" "$wall" "$rate" ${coverage} \
    "$findings"
  [ "$findings" -eq 0 ]
}

main() {
  runs=10000000 seconds=1800 jobs=2 out=build/fuzz/campaign build=build/fuzz summary_only=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --runs) runs=$2; shift 2 ;;
      --time) seconds=$2; shift 2 ;;
      --jobs) jobs=$2; shift 2 ;;
      --out) out=$2; shift 2 ;;
      --build) build=$2; shift 2 ;;
      --summary) summary_only=1; shift ;;
      *) break ;;
    esac
  done
  targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    for runner in "$build"/fuzz-run/*.sh; do targets+=("$(basename "$runner" .sh)"); done
  fi

  mkdir -p "$out"
  runners=() works=() extras=()
  n=0
  for entry in "${targets[@]}"; do
    name=${entry%%:*}
    work=$out/$name
    extra=
    if [ "$entry" != "$name" ]; then
      extra=${entry#*:}
      n=$((n + 1))
      work=$out/$name-$n
    fi
    if [ ! -x "$build/fuzz-run/$name.sh" ]; then
      echo "campaign: no target $name in $build (build the fuzz preset)" >&2
      exit 2
    fi
    runners+=("$build/fuzz-run/$name.sh") works+=("$work") extras+=("$extra")
  done

  if [ "$summary_only" -eq 0 ]; then
    began=$(date +%s)
    for i in "${!runners[@]}"; do
      IFS=, read -r -a extra <<<"${extras[$i]}"
      start_target "${runners[$i]}" "${works[$i]}" ${extra[@]+"${extra[@]}"}
    done
    wait
    echo "campaign: finished after $(( $(date +%s) - began )) s" >&2
  fi

  status=0
  printf '%-16s %12s %8s %8s %7s %9s %9s\n' run executions seconds exec/s edges features findings
  for i in "${!runners[@]}"; do
    summarise "${runners[$i]}" "${works[$i]}" || status=1
  done
  return $status
}

main "$@"
exit
