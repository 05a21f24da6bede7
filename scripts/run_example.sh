#!/usr/bin/env bash
# Installs what is missing, builds veska and runs it on the shipped example watershed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install_deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target veska
out="$root/out/example"
rm -rf "$out"
mkdir -p "$out"
cp -r examples/watershed/. "$out/"
cd "$out"
status=0
"$root/build/model/driver/veska" example.prj || status=$?
echo
echo "veska exited with status $status; its outputs are in $out"
# The same watershed an hour further on, started from the depths the example ended with.
if [ "$status" -eq 0 ]; then
  "$root/build/model/driver/veska" restart.prj > restart.out || status=$?
  echo "the restart (restart.prj) exited with status $status; its screen lines are in $out/restart.out"
fi
# A tracer pulse fed into the head of a small valley's channel and carried to its outlet.
tr_out="$root/out/tracer"
cd "$root"
rm -rf "$tr_out"
mkdir -p "$tr_out"
cp -r examples/tracer/. "$tr_out/"
cd "$tr_out"
tr_status=0
"$root/build/model/driver/veska" tracer.prj > tracer.out || tr_status=$?
echo
echo "the tracer run (tracer.prj) exited with status $tr_status; the concentrations at the six"
echo "channel nodes are in $tr_out/con.out, the depths in dep.out and the mass fluxes in mass.out"
[ "$status" -ne 0 ] || status=$tr_status
# The same watershed as a long-term run on two days of hourly weather.
lt_out="$root/out/longterm"
cd "$root"
rm -rf "$lt_out"
mkdir -p "$lt_out"
cp -r examples/longterm/. "$lt_out/"
cd "$lt_out"
lt_status=0
"$root/build/model/driver/veska" longterm.prj || lt_status=$?
echo
echo "long-term veska exited with status $lt_status; its summary is $lt_out/longterm.sum and its"
echo "hourly evapotranspiration lines are in $lt_out/evap_out"
[ "$status" -ne 0 ] || status=$lt_status
# A control-file calibration of the rain intensity of a small plane.
cal_out="$root/out/calibration"
cd "$root"
rm -rf "$cal_out"
mkdir -p "$cal_out"
cp -r examples/calibration/. "$cal_out/"
cd "$cal_out"
cal_status=0
"$root/build/model/driver/veska" -slm case.kld > slm.out || cal_status=$?
echo
echo "the calibration (veska -slm case.kld) exited with status $cal_status; its record is"
echo "$cal_out/case.rec and the estimated rain intensity is in $cal_out/case.par"
[ "$status" -ne 0 ] || status=$cal_status
exit "$status"
