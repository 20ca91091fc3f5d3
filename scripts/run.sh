#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the shell in the current
# directory, which becomes drive C:.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/command"
