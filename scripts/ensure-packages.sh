# Sourced by the set-up scripts: installs the Debian packages that are
# missing, as root with apt-get; otherwise prints the command to run.
#   ensure_packages PACKAGE...
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

# Makes a locale available (e.g. de_DE.UTF-8), as root by uncommenting it in
# /etc/locale.gen and running locale-gen (Debian's locales package); otherwise
# prints the commands to run.
#   ensure_locale LOCALE
ensure_locale() {
  local wanted=$1
  # locale -a lists de_DE.UTF-8 as de_DE.utf8.
  local listed="${wanted%%.*}.$(echo "${wanted#*.}" | tr 'A-Z' 'a-z' | tr -d -)"
  locale -a 2>/dev/null | grep -qx "$listed" && return 0
  local line="$wanted ${wanted#*.}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "Generating the locale $wanted"
    sed -i "s/^# *\($line\)\$/\1/" /etc/locale.gen
    grep -qx "$line" /etc/locale.gen || echo "$line" >>/etc/locale.gen
    locale-gen >/dev/null
  else
    echo "The locale $wanted is missing. Generate it with:" >&2
    echo "  sudo sed -i 's/^# *\($line\)\$/\1/' /etc/locale.gen && sudo locale-gen" >&2
    return 1
  fi
}

# The locale the end-to-end tests run Wine in: the boxes' buttons read as on a
# German Windows ("OK", "Abbrechen", "Ja", "Nein").
E2E_LOCALE=de_DE.UTF-8

# What the Linux build, the simulated CATIA and its tests need.
LINUX_PACKAGES=(cmake make g++ libgtest-dev libgmock-dev googletest
                nlohmann-json3-dev python3 clang-format)
# What the Windows exe and its end-to-end tests under Wine need; faketime: the
# clock the site check's scenario starts the check on.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 xvfb xdotool
                  imagemagick fonts-wine locales faketime)
# What the fuzz target of the fixture loader needs: clang with libFuzzer.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# What scripts/make-release needs: the cross build, the installer (wixl,
# msibuild), signing, and faketime to stamp the installer with the commit's time.
# nlohmann-json3-dev: the site check links the simulated CATIA, which reads
# and writes JSON with it.
RELEASE_PACKAGES=(cmake make git python3 g++-mingw-w64-x86-64-posix wixl msitools osslsigncode
                  openssl faketime nlohmann-json3-dev)
# What the tests of a release need beyond that: the icon reader.
RELEASE_TEST_PACKAGES=(icoutils)
