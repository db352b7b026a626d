#!/usr/bin/env bash
# The page's browser tests (page_test.mjs) as ctest runs them: run.sh SKARNEL SAMPLE_FOLDER. Skipped
# (exit 77) where Node, Chromium or the locked npm packages are missing; scripts/test installs all
# three.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
chromium="${SKARNEL_CHROMIUM:-/usr/bin/chromium}"
if ! command -v node >/dev/null; then
    echo "skipped: no node (scripts/test installs it)"
    exit 77
fi
if [ ! -x "$chromium" ]; then
    echo "skipped: no $chromium (scripts/test installs Debian's chromium)"
    exit 77
fi
if [ ! -d "$here/node_modules" ]; then
    echo "skipped: no $here/node_modules (scripts/test runs npm ci there)"
    exit 77
fi
cd "$here"
exec node --test-reporter=tap page_test.mjs "$@"
