#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo hosts need.
# Run as root on Debian 12 (the CI machine runs as root); uses sudo otherwise.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config ccache
  juce-modules-source libpng-dev libjpeg-dev libfreetype-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libfontconfig1-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  lv2-dev liblilv-dev lilv-utils sordi libsndfile1-dev
  jalv jackd2 xvfb xauth x11-utils imagemagick fonts-dejavu-core strace sox
  lsp-plugins-lv2 x42-plugins calf-plugins
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks about realtime priority; answer once, non-interactively.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
fi
