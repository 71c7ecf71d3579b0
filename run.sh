#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game alone (not the tests), and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh tavlinor
exec build/tavlinor "$@"
