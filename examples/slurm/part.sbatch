#!/usr/bin/env bash
# One part of the split run per array task: tasks 1 to 3 run analysis parts 1 to 3 of 3
# (into output aparts), tasks 4 and 5 portfolio parts 1 and 2 of 2 (into output pparts). Each
# task opens the environment, runs its part and saves; the parts' saves go in turn, each adding
# its members to those of the parts saved before it. Submit from the folder of the environment:
#   sbatch --array=1-5 part.sbatch
# The qor command is taken from QOR (default: qor on the PATH).
#SBATCH --job-name=qor-part
#SBATCH --array=1-5
#SBATCH --output=part-%a.out
set -euo pipefail
task=${SLURM_ARRAY_TASK_ID:?run this script as a job array task}
if [ "$task" -le 3 ]; then
  run="analysispart=($task of 3) out=aparts"
else
  run="portfoliopart=($((task - 3)) of 2) out=pparts"
fi
program=$(mktemp "${TMPDIR:-/tmp}/qor-part-$task.XXXXXX.qor")
trap 'rm -f "$program"' EXIT
cat > "$program" <<PROGRAM
libname envlib '$PWD';
proc rada;
  environment open=envlib.runenv;
  runproject p endproj=values $run;
  environment save;
run;
PROGRAM
# The exit status is the job's: 0 when the part is saved (a retry of a part saved before
# ends 0 too, with a warning), 1 when it failed.
exec "${QOR:-qor}" -log "part-$task.log" -print "part-$task.lst" "$program"
