#!/usr/bin/env bash
# Installs what is missing, builds, prepares the database folder and starts
# the program with the demo recording.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
db="${ORVANTA_DATABASE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Quorix/OrvantaVevavidevo}"
mkdir -p "$db"
exec ./build/bin/zurizarozu "$@"
