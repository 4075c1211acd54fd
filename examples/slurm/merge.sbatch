#!/usr/bin/env bash
# The merge of the five parts, submitted to run once the array job has ended well:
#   sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch
# It reads the parts' values back (the outputs aparts and pparts of the environment) and writes
# the merged results into outputs amerged and pmerged. The qor command is taken from QOR.
#SBATCH --job-name=qor-merge
#SBATCH --output=merge.out
set -euo pipefail
program=$(mktemp "${TMPDIR:-/tmp}/qor-merge.XXXXXX.qor")
trap 'rm -f "$program"' EXIT
cat > "$program" <<PROGRAM
libname envlib '$PWD';
proc rada;
  environment open=envlib.runenv;
  runproject p portfolio=(quadbook=(vallib=aparts, n_analysisparts=3)) out=amerged;
  runproject p portfolio=(quadbook=(vallib=pparts, n_portfolioparts=2)) out=pmerged;
  environment save;
run;
PROGRAM
exec "${QOR:-qor}" -log merge.log -print merge.lst "$program"
