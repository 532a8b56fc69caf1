#!/usr/bin/env bash
# Installs the Debian packages the client and its tests need; skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin   # Qt Widgets and the Chromium engine
  libxcb1-dev                                                # the X11 start-up notification of a hand-over
  libfontconfig-dev                                          # the font configuration read at start
  libgtest-dev libgmock-dev                                  # tests
  locales                                                    # a Turkish locale made for a unit test (localedef)
  libcpp-httplib-dev libssl-dev openssl                      # loopback HTTP/HTTPS servers
  libnss3-tools                                              # a test authority trusted in a test home
  xvfb xauth x11-utils xdotool openbox imagemagick           # a display, input and screenshots
  weston qt6-wayland                                         # the client on Wayland (headless weston)
  poppler-utils                                              # printed PDFs rendered to check them
  xdg-utils procps                                           # the desktop's opener; process lists
  publicsuffix                                               # the registrable part of a host the strip keeps in view
  fonts-wqy-microhei                                         # Chinese texts
  qt6-translations-l10n                                      # Qt's dialogs in the user's language
  libnss3-tools xclip                                        # a test authority for https; the clipboard
  dbus-daemon at-spi2-core python3-dbus                      # dialogs read through the accessibility bus
  dbus-x11                                                   # as on a desktop: a bus Qt could autolaunch
  python3-gi libglib2.0-bin                                  # a notification service of the tests' own (gdbus plays the user)
  cups cups-client cups-bsd printer-driver-cups-pdf libcups2-dev  # printing through a real CUPS
  cups-ipp-utils cups-filters-core-drivers                   # the tests read a job's attributes (ipptool); PDF printers (pdftopdf)
  gdb                                                        # a backtrace when the engine faults
  dpkg-dev file lintian desktop-file-utils appstream         # the Debian package and its checks
  libasan8 libubsan1                                         # sanitized tiers (scripts/test-sanitized.sh)
  clang libclang-rt-14-dev libfuzzer-14-dev                  # fuzz targets (scripts/fuzz.sh)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
