#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing, so a second run costs nothing. A CJK face
# stands beside DejaVu Sans so that names in Chinese or Japanese print. The
# print service and a PDF printer driver are there for the tests that start
# a print service of their own (never the machine's). Noto Sans Mono (what
# "Consolas" is drawn in) and Droid Sans Fallback have no italic face of their
# own: the tests show that the slant the toolkit gives them prints alike.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libcups2-dev
  libpugixml-dev libminizip-dev zlib1g-dev libjpeg-dev libhpdf-dev libftdi1-dev libfontconfig-dev libfreetype-dev libfribidi-dev
  gettext libgtest-dev libgmock-dev libbenchmark-dev
  unzip locales poppler-utils
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-wqy-zenhei fonts-urw-base35 fonts-noto-mono fonts-droid-fallback
  qt6-translations-l10n
  cups-daemon cups-client printer-driver-cups-pdf
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The tests run under the desktop locales of the product's languages (three
# of them write a decimal comma) to prove the files ignore the locale and the
# screens and reports follow it.
locales=(es_ES.UTF-8 it_IT.UTF-8 pt_BR.UTF-8 en_US.UTF-8)
need_locale=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l%%.*}\.utf-\?8" || need_locale+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#need_locale[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}); run as root or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
if [ ${#need_locale[@]} -gt 0 ]; then
  for l in "${need_locale[@]}"; do
    "${sudo_cmd[@]}" sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
    grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
