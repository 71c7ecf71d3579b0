#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming the files, when clang-format with the repository's .clang-format would change
# any C++ file git tracks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh format

unformatted=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "clang-format would change: ${unformatted[*]}" >&2
    exit 1
fi
echo "clang-format: every file as it should be"
