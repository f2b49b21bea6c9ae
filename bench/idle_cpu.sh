#!/usr/bin/env bash
# What an idle workbench costs: runs build/bench/idle_workbench (or the one
# of the build folder given) under Xvfb, once with the grammar views on
# their 3D face and once without a 3D view, each state measured over
# SX_IDLE_SECONDS (default 30) seconds of the process's CPU time.
#   bench/idle_cpu.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${SX_IDLE_SECONDS:-30}
for mode in 3d none; do
  SX_NO_LOGO=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/idle_workbench" "$mode" "$seconds"
done
