#!/usr/bin/env bash
# Installs what is missing, builds, prepares the database folder and starts
# the program. On the first run (no configuration yet) it writes a ready demo
# configuration: the demo recording as the source and the simulated
# treadmill as the controller, so File > New runs a test at once.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
db="${ORVANTA_DATABASE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Quorix/OrvantaVevavidevo}"
mkdir -p "$db"
config_home="${XDG_CONFIG_HOME:-}"
case "$config_home" in /*) ;; *) config_home="$HOME/.config" ;; esac
config="$config_home/Quorix/Orvanta Zurizarozu/DB.ini"
if [ ! -e "$config" ]; then
  mkdir -p "$(dirname "$config")"
  printf '[Config]\nadquisition/source=DEMO\ncontroller/type=simTreadmill\ncontroller/port=/dev/ttyS0\n' > "$config"
  echo "run.sh: wrote a demo configuration to $config"
fi
exec ./build/bin/zurizarozu "$@"
