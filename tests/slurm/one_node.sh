#!/usr/bin/env bash
# Runs the Slurm example on a one-node cluster that it starts itself (munged, slurmctld and
# slurmd with their state, spool and sockets in a temporary folder, ports of their own): the
# environment is made, the five parts go as a job array and the merge as a job that depends on
# it (afterok); the merged SUMMARY must equal the run done whole cell by cell. Then one part is
# submitted again: its part is already saved, and the job ends well. The daemons this script
# started are stopped by their process ids. Needs root and Debian's slurmctld, slurmd,
# slurm-client and munge; without them it is skipped (status 77).
# Usage: one_node.sh QOR EXAMPLE_FOLDER COMPARE_INCLUDE
set -u
qor=$(realpath "$1")
example=$(realpath "$2")
include=$(realpath "$3")
export PATH="$PATH:/usr/sbin:/sbin"
for program in munged slurmctld slurmd sbatch scontrol; do
  command -v "$program" > /dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: the one-node cluster runs as root"; exit 77; }

work=$(mktemp -d /tmp/qor-slurm.XXXXXX)
chmod 755 "$work"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/slurmctld.log "$work"/slurmd.log "$work"/munged.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }
  done
  exit 1
}

# munge: a key and a socket of this cluster's own.
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/jobs"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 700 "$work/munge" && chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged -F --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munge/munge.seed" &
pids+=($!)

host=$(hostname -s)
base=$((20000 + RANDOM % 20000))
cat > "$work/slurm.conf" <<CONF
ClusterName=qortest
SlurmctldHost=$host
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=qor Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
for i in $(seq 1 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || fail "munged did not start"
slurmctld -D -f "$SLURM_CONF" > "$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" > "$work/slurmd.out" 2>&1 &
pids+=($!)
up=""
for i in $(seq 1 100); do
  if scontrol show node "$host" 2> /dev/null | grep -qE 'State=(IDLE|MIXED)'; then up=1; break; fi
  sleep 0.2
done
[ -n "$up" ] || fail "the node did not come up: $(scontrol show node "$host" 2>&1)"

# The jobs: the environment first, then the array and the merge.
cd "$work/jobs" || exit 1
export QOR="$qor"
"$qor" -log setup.log -print setup.lst "$example/setup.qor" || fail "setup: $(cat setup.log)"
read -r parts merge < <("$example/submit.sh") || fail "the jobs were not submitted"
# The state of a job (every task of an array) once none is pending or running.
finished() {
  local states
  for i in $(seq 1 600); do
    states=$(scontrol show job "$1" 2> /dev/null | grep -o 'JobState=[A-Z_]*' | sort -u)
    if [ -n "$states" ] && ! echo "$states" | grep -qE 'PENDING|RUNNING|CONFIGURING|COMPLETING'; then
      echo "$states" | tr '\n' ' '
      return
    fi
    sleep 0.5
  done
  echo "TIMEOUT"
}
state=$(finished "$parts")
[ "$state" = "JobState=COMPLETED " ] ||
  fail "the parts ended $state: $(cat part-*.log 2> /dev/null | grep '^ERROR')"
state=$(finished "$merge")
[ "$state" = "JobState=COMPLETED " ] || fail "the merge ended $state: $(cat merge.log 2> /dev/null)"

{
  echo "libname whole 'runenv/whole';"
  echo "libname amerged 'runenv/amerged';"
  echo "libname pmerged 'runenv/pmerged';"
  echo "%let whole = whole;"
  echo "%let ds = summary;"
  for merged in amerged pmerged; do
    echo "%let merged = $merged;"
    echo "%include '$include';"
  done
} > compare.qor
"$qor" --generic -log compare.log -print compare.lst compare.qor || fail "$(cat compare.log)"
equal=$(grep -cE '^ +[0-9]+ +[0-9]+ +[a-z]+merged\.summary +[0-9]*[1-9][0-9]* +0 *$' compare.lst)
[ "$equal" = 2 ] || fail "the merged SUMMARY differs from the run done whole: $(cat compare.lst)"

# A part submitted again finds its part saved: the job ends well, the part is left as it was.
before=$(cat runenv/aparts/* | md5sum)
again=$(sbatch --parsable --array=2 "$example/part.sbatch") || fail "the retry was not submitted"
state=$(finished "${again%%;*}")
[ "$state" = "JobState=COMPLETED " ] || fail "the retried part ended $state: $(cat part-2.log)"
grep -q 'already saved' part-2.log || fail "the retried part does not say it is saved"
[ "$(cat runenv/aparts/* | md5sum)" = "$before" ] || fail "the retried part changed the saved parts"
echo "one_node: 5 parts and their merge ran as Slurm jobs; the merge equals the run done whole"
