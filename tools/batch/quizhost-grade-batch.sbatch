#!/bin/sh
# One shard of a quizhost-grade batch per Slurm array task:
#   MANIFEST=class.jsonl RESULTS=/shared/results sbatch --array=1-8 quizhost-grade-batch.sbatch
# Task i of the array grades the i-th share of the manifest (--shard i/N, N = the array's size) and
# writes its JSON result lines to $RESULTS/shard-i.jsonl. A task that is requeued goes on where it
# stopped (--resume). Paths in the manifest are read relative to the submission folder.
#SBATCH --job-name=quizhost-grade-batch
#SBATCH --array=1-4
#SBATCH --cpus-per-task=2
#SBATCH --output=quizhost-grade-batch-%A_%a.log
set -eu
: "${MANIFEST:?set MANIFEST to the manifest of JSON lines}"
RESULTS=${RESULTS:-results}
index=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))
count=$((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1))
mkdir -p "$RESULTS"
exec "${QUIZHOST_GRADE:-quizhost-grade}" batch "$MANIFEST" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$index/$count" -o "$RESULTS/shard-$index.jsonl" --resume
