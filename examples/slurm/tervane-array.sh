#!/bin/bash
# One list of photos over a Slurm job array: task I of N resizes shard I/N of
# the list, skipping what an earlier submission finished, so a re-submitted
# or requeued array completes the rest and writes nothing twice.
#
#   sbatch --array=0-3 --cpus-per-task=2 tervane-array.sh LIST OUT [resize options...]
#
# LIST has one input a line (relative paths from the folder sbatch ran in);
# OUT is the output folder. TERVANE names the tervane to run (default: the
# one on PATH). Every task writes its report as JSON lines to its output
# file (one line a file, then the shard's summary, also when it is
# cancelled) and its messages to its error file.
#SBATCH --job-name=tervane
#SBATCH --output=tervane-%A_%a.jsonl
#SBATCH --error=tervane-%A_%a.err
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=0-N tervane-array.sh LIST OUT [resize options...]" >&2
  exit 2
fi
list=$1
out=$2
shift 2
count=${SLURM_ARRAY_TASK_COUNT:?run as a job array: sbatch --array=0-N}
# Shards count from 0 whatever index the array starts at.
index=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))

# exec: the signal of scancel reaches tervane itself, which stops its
# workers, removes its temporary files and reports what it did not finish.
exec "${TERVANE:-tervane}" resize --files-from "$list" --shard "$index/$count" \
  --output-dir "$out" --parents --skip-existing --json -j "${SLURM_CPUS_PER_TASK:-1}" "$@"
