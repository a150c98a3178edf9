#!/usr/bin/env bash
# Installs what the console, its tests and the demo need on Debian 12. Quick when
# everything is already there.
set -eu
packages="g++ clang libclang-rt-14-dev cmake ninja-build qtbase5-dev qttools5-dev qttools5-dev-tools
  libqt5webkit5-dev libqxmpp-dev qtmultimedia5-dev qtkeychain-qt5-dev libqt5svg5-dev
  libqt5multimedia5-plugins xvfb xauth dbus dbus-x11 prosody lua-unbound openssl libsecret-1-0
  gnome-keyring pulseaudio python3 python3-aiosmtpd imagemagick x11-apps qttranslations5-l10n
  librsvg2-bin papirus-icon-theme breeze-icon-theme famfamfam-flag-png xdotool libxcb1-dev pkg-config
  desktop-file-utils appstream lintian dpkg-dev file zlib1g-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi
