#!/usr/bin/env bash
# Runs every test as scripts/run-tests.sh does (with its arguments) beside
# twice as many busy processes as the machine has cores, as on a machine
# shared with builds and other runs: a test that fails here measured the
# machine, not the program. The busy processes end with the run, however
# it ends; the exit status is the run's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
busy=()
stop_busy() {
  if ((${#busy[@]})); then
    kill "${busy[@]}" 2>/dev/null || true
    wait "${busy[@]}" 2>/dev/null || true
  fi
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
count=$((2 * $(nproc)))
for _ in $(seq "$count"); do
  (while :; do :; done) &
  busy+=("$!")
done
echo "loaded-tests: $count busy processes beside the tests"
"$here/run-tests.sh" "$@"
