#!/usr/bin/env bash
# Makes sure the Debian packages that Kvirbel needs are installed. Installs
# the missing ones with apt-get when it can (root, or sudo without a
# password); otherwise prints the exact command to run and fails. Does
# nothing when everything is in place.
set -euo pipefail

needed=(g++ cmake make pkg-config libncurses-dev libasound2-dev)
# The browser edition (scripts/web): the compiler, its optimiser's module,
# the VGA font, the font step's zlib, and a static server.
web_needed=(g++ cmake make emscripten node-acorn console-setup-linux zlib1g-dev python3)
# The Debian package (scripts/deb): dh and its cmake build, and lintian.
deb_needed=(dpkg-dev debhelper lintian)
if [[ "${1:-}" == "--tests" ]]; then
  needed+=(googletest libgtest-dev tmux mandoc groff-base clang-format)
  # The 8-bit locales the glyph tests make with localedef.
  needed+=(locales)
  # The frame planner's bytes read back by a terminal emulator library.
  needed+=(libvterm-dev)
  # The validators of the desktop entry and the AppStream metainfo.
  needed+=(desktop-file-utils appstream)
  # The sound servers the speaker is tested against, each on a null sink:
  # PulseAudio with ALSA's pulse plugin and its recorder, and PipeWire with
  # WirePlumber (whose ALSA plugin the tests unpack, as it conflicts with
  # pulseaudio).
  needed+=(pulseaudio pulseaudio-utils libasound2-plugins pipewire pipewire-bin wireplumber)
  # The package test: the package built, checked and installed.
  needed+=("${deb_needed[@]}")
  # The web tests: the browser edition, the browser, and node's package
  # manager for the test driver (some nodejs builds bring npm along).
  needed+=("${web_needed[@]}" chromium nodejs)
  # The same tests in the other engines: Firefox ESR, and WebKitGTK's
  # WebDriver with its MiniBrowser under a virtual X display.
  needed+=(firefox-esr webkit2gtk-driver xvfb)
  command -v npm >/dev/null || needed+=(npm)
elif [[ "${1:-}" == "--web" ]]; then
  needed=("${web_needed[@]}")
elif [[ "${1:-}" == "--deb" ]]; then
  needed+=("${deb_needed[@]}")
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
