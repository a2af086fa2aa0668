#!/usr/bin/env bash
# Sets up everything that is missing, builds both targets and runs every
# test of the x86_64 build under Wine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

bash "$here/setup.sh"
bash "$here/build.sh" i686
bash "$here/build.sh" x86_64
bash "$here/check-exports.sh"
bash "$here/check-sources.sh" "$ALTIVO_BUILD/x86_64"
bash "$here/check-installation.sh" "$ALTIVO_BUILD/i686"
bash "$here/check-installation.sh" "$ALTIVO_BUILD/x86_64"
bash "$here/check-native.sh" "$ALTIVO_BUILD/i686" "$ALTIVO_BUILD/x86_64"
bash "$here/run-tests.sh"
