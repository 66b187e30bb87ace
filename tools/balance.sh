#!/usr/bin/env bash
# The balance report: builds what is missing, then the bot policies play a few hundred seeded
# rounds and the report prints their round lengths, scores, tiers reached and where rounds
# ended. Arguments go to the report (build/bench_balance --help lists them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" "$here/build" >/dev/null
exec "$here/build/bench_balance" "$@"
