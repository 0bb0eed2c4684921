#!/usr/bin/env bash
# Makes sure the Debian packages that Kvirbel needs are installed. Installs
# the missing ones with apt-get when it can (root, or sudo without a
# password); otherwise prints the exact command to run and fails. Does
# nothing when everything is in place.
set -euo pipefail

needed=(g++ cmake make pkg-config libncurses-dev libsdl2-dev libasound2-dev)
if [[ "${1:-}" == "--tests" ]]; then
  needed+=(googletest libgtest-dev tmux mandoc groff-base)
  # The browser edition and its tests: the compiler, its optimiser's
  # module, the VGA font, the font step's zlib, the browser and node's
  # package manager for the test driver.
  needed+=(emscripten node-acorn console-setup-linux zlib1g-dev chromium nodejs)
  # Some nodejs builds bring npm along; Debian's has it as a package.
  command -v npm >/dev/null || needed+=(npm)
fi

missing=()
for p in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  apt=(apt-get)
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  apt=(sudo apt-get)
else
  echo "Kvirbel needs these packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
if ! "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null; then
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
fi
