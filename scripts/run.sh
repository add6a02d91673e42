#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
echo "Built programs:"
ls -1 build/bin
echo "Relink kit objects:"
ls -1 build/relink
