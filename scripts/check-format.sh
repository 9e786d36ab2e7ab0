#!/usr/bin/env bash
# Fails when a C++ file differs from the committed clang-format style; run clang-format -i to fix.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
cd "$here"
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
