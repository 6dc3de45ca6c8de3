#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the sweep's cluster tests.
#   slurm_cluster.sh start DIR   writes a munge key and a slurm.conf into DIR, starts
#                                munged, slurmctld and slurmd, waits until the node is idle,
#                                and prints the SLURM_CONF path on standard output
#   slurm_cluster.sh stop DIR    stops the three daemons by their pid files
# Everything (key, sockets, state, spool, logs, pid files) lives in DIR, so a test's cluster
# never touches the machine's own configuration and several can run one after another.
# It runs as root (SlurmUser=root), as CI does; ports are picked free ones above the defaults.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: slurm_cluster.sh start|stop DIR" >&2; exit 2
fi

stop_daemon() {
  local pidfile=$1
  [[ -f "$pidfile" ]] || return 0
  local pid; pid=$(cat "$pidfile" 2>/dev/null || true)
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

if [[ "$cmd" == stop ]]; then
  stop_daemon "$dir/slurmd.pid"
  stop_daemon "$dir/slurmctld.pid"
  stop_daemon "$dir/munged.pid"
  exit 0
fi
[[ "$cmd" == start ]] || { echo "slurm_cluster.sh: unknown command '$cmd'" >&2; exit 2; }

for tool in munged slurmctld slurmd sinfo; do
  command -v "$tool" >/dev/null || { echo "slurm_cluster.sh: '$tool' not found (Debian packages slurm-wlm and munge)" >&2; exit 3; }
done

dir=$(cd "$dir" && pwd)
mkdir -p "$dir/state" "$dir/spool" "$dir/log"
chmod 0700 "$dir"

# A TCP port nothing listens on, away from Slurm's defaults (6817-6819); bash's
# own /dev/tcp tells, so the script needs nothing beyond bash and Slurm.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  echo "slurm_cluster.sh: no free port found" >&2; return 1
}
ctld_port=$(free_port); d_port=$(free_port)
while [[ "$d_port" == "$ctld_port" ]]; do d_port=$(free_port); done

# munge wants a private key of at least 32 bytes.
head -c 1024 /dev/urandom > "$dir/munge.key"
chmod 0400 "$dir/munge.key"
munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munged.seed"

cpus=$(nproc)
mem=$(awk '/MemTotal/ {print int($2/1024/2)}' /proc/meminfo)
cat > "$dir/slurm.conf" <<CONF
ClusterName=borertest
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
KillWait=5
Waittime=0
MaxArraySize=100001
MaxJobCount=100000
NodeName=localhost CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF

export SLURM_CONF="$dir/slurm.conf"
slurmctld -f "$SLURM_CONF" -i
# -N: the node is "localhost" whatever this machine calls itself.
slurmd -f "$SLURM_CONF" -N localhost

for _ in $(seq 150); do
  state=$(sinfo -h -n localhost -o '%T' 2>/dev/null || true)
  if [[ "$state" == idle* || "$state" == mixed* ]]; then echo "$SLURM_CONF"; exit 0; fi
  sleep 0.2
done
echo "slurm_cluster.sh: the node did not come up; see $dir/log" >&2
"$0" stop "$dir" || true
exit 1
