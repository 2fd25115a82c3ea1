#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine.
set -euo pipefail

packages=(
    cmake ninja-build g++ libgtest-dev libgmock-dev googletest
    clang libclang-rt-14-dev                                   # fuzzing and sanitizers
    g++-mingw-w64-x86-64 mingw-w64-tools                       # the Windows program
    wine wine64 xvfb xauth x11-utils xdotool imagemagick       # running it under Wine
    zip unzip libxml2-utils                                    # the release zip and its checks
    locales fonts-ipafont-gothic                               # code page 932 and a Japanese font
    fonts-wine                                                 # Marlett: the title bar's buttons as symbols
    lame sox ffmpeg libimage-exiftool-perl php-cli php-getid3  # real MP3 files and independent readers
    libcli11-dev nlohmann-json3-dev mp3val mp3splt time       # vorlix-cli, its checks and its benchmark
    strace                                                     # the fault sweep of the command line
    python3 mpg123 mediainfo                                   # the decode check of sample-exact pieces
    zlib1g-dev libz-mingw-w64-dev                              # compressed ID3v2 frames, on both systems
    python3-mutagen eyed3                                      # the ID3v2 peers of the tag tests and benchmark
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine's ANSI code page follows the locale: ja_JP.UTF-8 gives code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
fi
