#!/usr/bin/env bash
# Runs one libFuzzer target from its seeds in a work folder of its own, for the smoke tests of
# the fuzz preset and for long campaigns (fuzz/campaign.sh).
#   run_fuzzer.sh (--runs N | --time SECONDS) --work DIR [--jobs J] [--dict FILE] [--max-len B]
#                 [--seeds FOLDER]... FUZZER SEED...
# Each SEED is a folder of inputs or a single input file (--seeds adds one more folder); with
# --max-len, inputs (seeds included) are cut to B bytes, since a few large seeds would
# otherwise slow every run down, and 0 leaves them whole. DIR is emptied first; the fuzzer then
# writes the inputs it finds into DIR/corpus (the seeds are only read), a failing input as
# DIR/crash-*, leak-*, timeout-* or oom-*, and with --jobs each job's log as DIR/fuzz-N.log.
# Exits with the fuzzer's status: 0 when no input failed, and then leaves no failing input.
# Everything runs from main, which bash has read whole before it starts, so that editing this
# file cannot change a run under way.
set -euo pipefail

main() {
  runs= seconds= work= jobs=1 dict= max_len=
  more_seeds=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --runs) runs=$2; shift 2 ;;
      --time) seconds=$2; shift 2 ;;
      --work) work=$2; shift 2 ;;
      --jobs) jobs=$2; shift 2 ;;
      --dict) dict=$2; shift 2 ;;
      --max-len) max_len=$2; shift 2 ;;
      --seeds) more_seeds+=("$2"); shift 2 ;;
      *) break ;;
    esac
  done
  if [ -z "$work" ] || [ $# -lt 2 ] || { [ -z "$runs" ] && [ -z "$seconds" ]; }; then
    echo "usage: run_fuzzer.sh (--runs N | --time SECONDS) --work DIR [--jobs J] [--dict FILE]" \
         "[--max-len B] [--seeds FOLDER]... FUZZER SEED..." >&2
    exit 2
  fi
  fuzzer=$(realpath "$1")
  shift

  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/seed-files"
  work=$(realpath "$work")
  seed_folders=()
  for seed in "$@" ${more_seeds[@]+"${more_seeds[@]}"}; do
    if [ -d "$seed" ]; then
      seed_folders+=("$(realpath "$seed")")
    elif [ -f "$seed" ]; then
      cp "$seed" "$work/seed-files/"
    else
      echo "run_fuzzer.sh: no seed $seed" >&2
      exit 2
    fi
  done

  options=(-artifact_prefix="$work/" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10)
  if [ -n "$dict" ]; then options+=(-dict="$(realpath "$dict")"); fi
  if [ -n "$max_len" ]; then options+=(-max_len="$max_len"); fi
  if [ -n "$runs" ]; then options+=(-runs="$runs"); fi
  if [ -n "$seconds" ]; then options+=(-max_total_time="$seconds"); fi
  if [ "$jobs" -gt 1 ]; then options+=(-jobs="$jobs" -workers="$jobs"); fi

  # With -jobs the logs land in the current folder.
  cd "$work"
  status=0
  "$fuzzer" "${options[@]}" corpus "${seed_folders[@]}" seed-files || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run_fuzzer.sh: $(basename "$fuzzer") failed (status $status); inputs kept in $work:" >&2
    ls "$work" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' >&2 || true
  fi
  return "$status"
}

main "$@"
exit
