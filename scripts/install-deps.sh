#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and
# any packages named as arguments (the sanitizer build names its compiler's
# runtime this way). Idempotent and quiet when everything is already there;
# runs `apt-get update` only when something must be installed. Installs as
# root, else through sudo; with neither it names the missing packages and the
# command that installs them, and fails.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # the kept record of answers and its generator
  python3
  # maths engine
  libgmp-dev libmpfr-dev libmpc-dev libpcre2-dev libicu-dev libfmt-dev
  # window application
  # (OpenGL and OpenGL ES only: the toolkit's Vulkan renderer is not built)
  libimgui-dev libsdl2-dev libgl-dev libgles-dev
  librsvg2-dev libcairo2-dev libpango1.0-dev libstb-dev
  # the software OpenGL (llvmpipe) that draws the window without a GPU or a display
  libgl1-mesa-dri libegl-mesa0
  # fonts embedded into the program
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-noto-mono
  # media, headless display and speech for recording tests
  ffmpeg xvfb xauth espeak-ng sox
  # the question reader's lexicon, read at build time (README: Dependencies)
  wordnet-base
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  # The first word is what is wanted of the package ("install", or "hold" for
  # one held at its version); only the last two say whether it is there.
  [[ "$status" == *" ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    # Nothing here can install them: say what is missing and how, rather
    # than stopping at a command that is not there.
    echo "install-deps.sh: these Debian packages are missing: ${missing[*]}" >&2
    echo "install-deps.sh: install them as root (there is no sudo here), then run this again:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
