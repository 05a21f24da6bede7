#!/usr/bin/env bash
# Installs what is missing, builds veska, qorkald and qorkald_mpi, runs every shipped example
# in its own folder under out/ (never in examples/) and ends with a digest of their headline
# figures, each checked against the value the README gives for it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install_deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target veska qorkald qorkald_mpi
veska="$root/build/model/driver/veska"
qorkald="$root/build/estimation/driver/qorkald"
status=0

# fresh <example> <out folder>: a clean copy of the example's inputs in out/<out folder>.
fresh() {
  rm -rf "$root/out/$2"
  mkdir -p "$root/out/$2"
  cp -r "$root/examples/$1/." "$root/out/$2/"
}

# run_in <out folder> <screen file> <command...>: runs the command in that folder with its
# screen lines in the screen file.
run_in() {
  local dir=$1 screen=$2 rc=0
  shift 2
  (cd "$root/out/$dir" && "$@" >"$screen" 2>&1) || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: '${1##*/} ${*:2}' in out/$dir exited with status $rc (see out/$dir/$screen)"
    status=1
  fi
  echo "ran '${1##*/} ${*:2}' in out/$dir (screen lines: out/$dir/$screen)"
}

# The field after the label `$1` on the first line of file `$2` that holds it.
value_after() { grep -F -m1 -- "$1" "$2" | sed "s/.*$1[[:space:]]*//" | awk '{print $1}'; }

digest=()
# figure <example> <what> <value> <README's value> <tolerance>: one digest line; a value off
# the README's by more than the tolerance fails the script.
figure() {
  local verdict
  if awk -v v="$3" -v e="$4" -v t="$5" 'BEGIN { exit !(v != "" && (v - e) ^ 2 <= t ^ 2) }'; then
    verdict="as the README says"
  else
    verdict="DIFFERS from the README's $4"
    status=1
  fi
  digest+=("$(printf '  %-12s %-44s %14s  %s' "$1" "$2" "${3:-missing}" "$verdict")")
}

# The watershed, then the same watershed an hour further on from the depths it ended with.
fresh watershed example
run_in example example.out "$veska" example.prj
run_in example restart.out "$veska" restart.prj
ex="$root/out/example"
figure example "peak discharge (m3/s), example.sum" \
  "$(value_after 'Event peak discharge (cubic meters per second):' "$ex/example.sum")" 0.5439 0.0005
figure example "mass conservation error (%), example.sum" \
  "$(value_after 'mass conservation error:' "$ex/example.sum")" 0 1e-6
figure example "final volume on surface (m3), example.sum" \
  "$(value_after 'Final volume on surface=' "$ex/example.sum")" 245.46 0.005
figure restart "initial volume on surface (m3), restart.sum" \
  "$(value_after 'Initial volume on surface=' "$ex/restart.sum")" 245.46 0.005

# A tracer pulse of 1800 g fed into the head of a small valley's channel.
fresh tracer tracer
run_in tracer tracer.out "$veska" tracer.prj
figure tracer "mass through the outlet (g), mass.out" \
  "$(awk '{ s += 10 * $NF } END { printf "%.2f", s }' "$root/out/tracer/mass.out")" 1800 0.5

# The watershed as a long-term run on two days of hourly weather, under melting snow.
fresh longterm longterm
run_in longterm longterm.out "$veska" longterm.prj
figure long-term "final volume of snow (m3), longterm.sum" \
  "$(value_after 'Final volume of snow=' "$root/out/longterm/longterm.sum")" 18667.80 0.005
figure long-term "overall mass balance error (%), longterm.sum" \
  "$(value_after 'Overall mass balance error =' "$root/out/longterm/longterm.sum")" 0 1e-4

# Sacramento base flow alone.
fresh lumped lumped
run_in lumped lumped.out "$veska" lumped.prj
figure lumped "lateral inflow into channels (m3), lumped.sum" \
  "$(value_after 'Total lateral inflow into channels=' "$root/out/lumped/lumped.sum")" 6.30 0.005
figure lumped "overall mass balance error (%), lumped.sum" \
  "$(value_after 'Overall mass balance error =' "$root/out/lumped/lumped.sum")" 0 1e-6
figure lumped "final Qout (m3/s), lumped.out" \
  "$(grep 'Qout=' "$root/out/lumped/lumped.out" | tail -n 1 | awk '{print $(NF-1)}')" 0.00175 0.000005

# veska calibrating the rain intensity of a small plane from three outlet discharges.
fresh calibration calibration
run_in calibration slm.out "$veska" -slm case.kld
figure calibration "rain intensity (mm/h), case.par" \
  "$(awk 'NF == 1 { print $1; exit }' "$root/out/calibration/case.par")" 36 0.5

# qorkald fitting y = A exp(-k t) + C to twenty observations, with a master and two slaves on
# loopback; the observations are the model's at A = 5, k = 0.3 and C = 1.
est="$root/out/estimation"
rm -rf "$est"
for dir in master slave1 slave2; do
  mkdir -p "$est/$dir"
  cp -r "$root/examples/estimation/." "$est/$dir/"
done
# A port with no listener, below the ephemeral range.
port=""
for try in $(seq 1 50); do
  candidate=$((20000 + (RANDOM % 10000)))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
est_rc=1
if [ -n "$port" ]; then
  (cd "$est/master" && timeout 300 "$qorkald" case /h ":$port" >master.out 2>&1) &
  master=$!
  sleep 1
  for dir in slave1 slave2; do
    (cd "$est/$dir" && timeout 300 "$qorkald" case /h "127.0.0.1:$port" >slave.out 2>&1) &
  done
  est_rc=0
  wait "$master" || est_rc=$?
  wait
fi
if [ "$est_rc" -ne 0 ]; then
  echo "FAILED: the qorkald master in out/estimation/master exited with status $est_rc"
  # The next run of this script clears the folder, so the screen lines are shown here.
  for log in master/master.out slave1/slave.out slave2/slave.out; do
    [ -f "$est/$log" ] && { echo "--- last lines of $log:"; tail -n 15 "$est/$log"; }
  done
  status=1
fi
echo "ran qorkald with a master in out/estimation/master and slaves in slave1/ and slave2/"
for p in "A 5 0.001" "k 0.3 0.0001" "C 1 0.001"; do
  read -r name truth tol <<<"$p"
  figure estimation "$name (true value $truth), master/case.par" \
    "$(awk -v n="$(tr 'A-Z' 'a-z' <<<"$name")" '$1 == n { printf "%.6f", $2 }' \
      "$est/master/case.par" 2>/dev/null)" "$truth" "$tol"
done

echo
echo "Digest: every example's outputs are in its folder under $root/out/"
printf '%s\n' "${digest[@]}"
[ "$status" -eq 0 ] && echo "every example ran and every figure is as the README says"
exit "$status"
