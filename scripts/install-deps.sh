#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: when everything is present it changes nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config python3 git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # the font tests pack fonts as bzip2 streams and in the second web format (brotli)
  libbz2-dev libbrotli-dev
  # foundation
  uthash-dev zlib1g-dev libminizip-dev zip unzip
  # scripting
  liblua5.3-dev lua5.3
  # protocol buffers (protoc is the reference peer in tests)
  protobuf-compiler libprotobuf-dev
  # files, property lists, XML
  libtinyxml2-dev libxml2-dev rapidjson-dev libxxhash-dev libplist-utils
  # window, GL context and input (Mesa's llvmpipe under Xvfb in tests)
  libglfw3-dev libepoxy-dev libgl1-mesa-dri xdotool imagemagick
  # X protocol errors caught by the window, and end-to-end tests: the close
  # request a window manager sends (Xlib)
  libx11-dev
  # device text (Pango + Cairo), fonts (FreeType, fontconfig, Latin and CJK faces)
  libpango1.0-dev libcairo2-dev libfreetype-dev libfontconfig-dev fontconfig
  fonts-dejavu-core fonts-wqy-microhei
  # images
  libpng-dev libjpeg62-turbo-dev
  # audio
  libopenal-dev libsndfile1-dev
  # voice notes (AAC in MPEG-4); ALSA, OpenAL Soft's capture back end (tests record from its null device)
  libavcodec-dev libavformat-dev libasound2
  # networking (curl and OpenSSL; openssl makes the test certificates), script modules
  libcurl4-openssl-dev libssl-dev openssl ca-certificates lua-socket lua-socket-dev lua-cjson-dev
  # polygon offsetting
  libpolyclipping-dev
  # the player's console window, message boxes and file dialogs
  libgtk-3-dev
)

# Peers that the benchmarks measure against, and the GL call recorder of their
# trace comparison: installed only for them, never linked.
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(love netpbm libjpeg-turbo-progs sndfile-programs curl apitrace)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
