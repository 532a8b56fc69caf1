#!/usr/bin/env bash
# Builds the Debian package from the build folder (installs what is missing, builds the client
# if needed, then packs what is built) and checks it with lintian. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build build -j"$(nproc)" --target quelmarsaas
(cd build && cpack --config CPackConfig.cmake > package.log 2>&1) || { cat build/package.log; exit 1; }
deb=$(ls -t build/package/quelmarsaas_*.deb | head -n 1)
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error "$deb"
echo "$deb"
