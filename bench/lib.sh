# Shared by the end-to-end benchmark scripts (sourced, not run).
# Sets root and bin, makes the scratch directory $work (removed on exit) and
# offers run_timed, which runs a command and sets secs and peak_kib, and
# build_tool, which builds bench/datafile_io.cpp into $tool, and
# install_missing, which installs missing Debian packages (unless
# BENCH_INSTALL=0).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/ombraconvert"
if [ ! -x "$bin" ]; then
  echo "$bin is missing: build it first with scripts/convert (without arguments)" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing (Debian package 'time')" >&2
  exit 1
fi
py=/usr/bin/python3

# The scratch files are large: BENCH_TMPDIR chooses where they go.
work="$(mktemp -d "${BENCH_TMPDIR:-${TMPDIR:-/tmp}}/ombra-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# run_timed CMD...: wall-clock seconds in secs and the peak resident memory
# in peak_kib; the command's own output goes to $work/out.txt and a failure
# ends the script with the command's messages.
run_timed() {
  if ! /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > "$work/out.txt" 2> "$work/err.txt"; then
    echo "failed: $*" >&2
    cat "$work/err.txt" "$work/out.txt" >&2
    exit 1
  fi
  read -r secs peak_kib < "$work/time.txt"
}

# rate COUNT SECONDS: COUNT per second in millions, one decimal.
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", n / s / 1e6; else print "inf" }'; }
# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
# mib BYTES_OR_KIB DIVISOR: in MiB, one decimal.
mib() { awk -v n="$1" -v d="$2" 'BEGIN { printf "%.1f", n / d }'; }
# file_size PATH: bytes.
file_size() { stat -c %s "$1"; }

# build_tool: bench/datafile_io.cpp against the release build's core library.
tool="$work/datafile_io"
build_tool() {
  local lib="$root/build/libombra_core.a"
  if [ ! -f "$lib" ]; then
    echo "$lib is missing: build it first with scripts/convert (without arguments)" >&2
    exit 1
  fi
  g++ -std=c++20 -O2 -DNDEBUG -D_FILE_OFFSET_BITS=64 -I"$root" $(pkg-config --cflags freetype2) \
    "$root/bench/datafile_io.cpp" "$lib" $(pkg-config --libs freetype2) -lgif -ljpeg -pthread -o "$tool"
}

# field NAME: the value of NAME=... in the last command's output.
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" "$work/out.txt"; }

# install_missing PACKAGE...: apt-get installs the packages that are missing;
# a failure leaves them out (the caller checks for what it needs).
install_missing() {
  [ "${BENCH_INSTALL:-1}" = 0 ] && return 0
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" > /dev/null 2>&1 ||
    echo "could not install ${missing[*]}" >&2
}

# need_numpy: ends the script when /usr/bin/python3 has no numpy.
need_numpy() {
  install_missing python3-numpy
  if ! "$py" -c 'import numpy' 2> /dev/null; then
    echo "$py with numpy is needed to make the input (Debian package python3-numpy)" >&2
    exit 1
  fi
}
