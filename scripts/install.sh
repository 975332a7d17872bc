#!/usr/bin/env bash
# Installs the built plug-ins for this user: LV2 to ~/.lv2, VST3 to ~/.vst3 and the
# Standalone programs to ~/.local/bin.
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}

install_plugin() { # <artefacts dir> <product name> <standalone command>
  local artefacts=$1 name=$2 command=$3
  [ -d "$artefacts" ] || return 0
  mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.local/bin"
  rm -rf "$HOME/.lv2/$name.lv2" "$HOME/.vst3/$name.vst3"
  cp -r "$artefacts/LV2/$name.lv2" "$HOME/.lv2/"
  cp -r "$artefacts/VST3/$name.vst3" "$HOME/.vst3/"
  install -m 755 "$artefacts/Standalone/$name" "$HOME/.local/bin/$command"
  echo "Installed $name: ~/.lv2/$name.lv2, ~/.vst3/$name.vst3, ~/.local/bin/$command"
}

install_plugin "$build/map/VantorMap_artefacts/Release" "Vantor Map" vantor-map
install_plugin "$build/send/VantorSend_artefacts/Release" "Vantor Send" vantor-send
