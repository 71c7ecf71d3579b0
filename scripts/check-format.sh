#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming the files, when clang-format with the repository's .clang-format would change
# any C++ file git tracks; fails, naming what, when it cannot look.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh format

cannot() {
    echo "check-format.sh: cannot check the formatting: $*" >&2
    exit 1
}
for tool in git clang-format; do
    command -v "$tool" >/dev/null || cannot "$tool is missing"
done
tracked=$(mktemp)
trap 'rm -f "$tracked"' EXIT
git ls-files -z -- '*.cpp' '*.h' >"$tracked" || cannot "git cannot list the files it tracks"
[ -s "$tracked" ] || cannot "git lists no C++ file here"

unformatted=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done <"$tracked"
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "clang-format would change: ${unformatted[*]}" >&2
    exit 1
fi
echo "clang-format: every file as it should be"
