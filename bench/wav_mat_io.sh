#!/usr/bin/env bash
# WAV to MAT, MAT to WAV and WAV to OXD through ombraconvert, against sox
# reading the same WAV file (to raw) and scipy.io.loadmat reading the same MAT
# file. Aims: each conversion within 1.5 x sox's time; our MAT reading no
# slower than scipy's.
#   WAV_BENCH_SAMPLES  samples in all, over 2 channels (default 10^8)
#   BENCH_TMPDIR       where the scratch files go (default /tmp)
#   BENCH_INSTALL      0: install nothing (python3-numpy, sox and python3-scipy
#                      are installed with apt-get when they are missing)
# Needs build/ombraconvert and build/libombra_core.a (scripts/convert builds
# both) and /usr/bin/python3 with numpy; sox and scipy are timed when there.
source "$(dirname "$0")/lib.sh"
samples="${WAV_BENCH_SAMPLES:-100000000}"
channels=2  # what the WAV writer keeps, so that MAT to WAV keeps every sample
samples=$((samples / channels * channels))

need_numpy
install_missing sox python3-scipy
build_tool
wav="$work/in.wav"
"$py" "$root/bench/make_wav.py" "$wav" "$samples" "$channels" 48000

echo "WAV/MAT: $samples samples, 16-bit PCM over $channels channels, WAV $(mib "$(file_size "$wav")" 1048576) MiB"
echo
echo "| step | seconds | Msamples/s | peak MiB | output MiB | time / sox | aim |"
echo "|---|---|---|---|---|---|---|"
row() {  # name seconds output-file-or-empty against-sox aim
  local out=""
  [ -n "$3" ] && out="$(mib "$(file_size "$3")" 1048576)"
  echo "| $1 | $2 | $(rate "$samples" "$2") | $(mib "$peak_kib" 1024) | $out | $4 | $5 |"
}

sox_secs=""
if command -v sox > /dev/null; then
  run_timed sox "$wav" -t raw "$work/sox.raw"
  sox_secs="$secs"
  row "sox WAV to raw" "$secs" "$work/sox.raw" "1.00" ""
  rm -f "$work/sox.raw"
fi
against_sox() { [ -n "$sox_secs" ] && ratio "$1" "$sox_secs" || echo "-"; }

status=0
check() {  # name seconds: against the 1.5 x sox aim
  if [ -n "$sox_secs" ] && awk -v a="$2" -v b="$sox_secs" 'BEGIN { exit !(a > 1.5 * b) }'; then
    echo "$1 takes more than 1.5 x sox's time" >> "$work/misses.txt"
  fi
}

run_timed "$bin" /s "$wav" /d "$work/out.mat" /df MATLAB
row "ombraconvert WAV to MAT" "$secs" "$work/out.mat" "$(against_sox "$secs")" "<= 1.50"
check "WAV to MAT" "$secs"

run_timed "$bin" /s "$work/out.mat" /d "$work/back.wav" /df WAV
row "ombraconvert MAT to WAV" "$secs" "$work/back.wav" "$(against_sox "$secs")" "<= 1.50"
check "MAT to WAV" "$secs"
# The samples come back unchanged (the headers may differ in the date).
if ! cmp -s <(tail -c +45 "$wav") <(tail -c +45 "$work/back.wav"); then
  echo "WAV to MAT to WAV changed the samples" >> "$work/misses.txt"
fi
rm -f "$work/back.wav"

run_timed "$bin" /s "$wav" /d "$work/out.oxd" /df OXD
row "ombraconvert WAV to OXD" "$secs" "$work/out.oxd" "$(against_sox "$secs")" "<= 1.50"
check "WAV to OXD" "$secs"
rm -f "$work/out.oxd"

run_timed "$tool" read "$wav"
row "our WAV reading (datafile_io read)" "$(field seconds)" "" "$(against_sox "$(field seconds)")" ""

run_timed "$tool" read "$work/out.mat"
ours="$(field seconds)"
row "our MAT reading (datafile_io read)" "$ours" "" "" "<= scipy"

if "$py" -c 'import scipy.io' 2> /dev/null; then
  run_timed "$py" -c '
import sys, time, scipy.io
t = time.perf_counter()
m = scipy.io.loadmat(sys.argv[1])
print("seconds=%.3f" % (time.perf_counter() - t))
' "$work/out.mat"
  theirs="$(field seconds)"
  row "scipy.io.loadmat (in Python)" "$theirs" "" "" ""
  if awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a > b) }'; then
    echo "our MAT reading is slower than scipy's" >> "$work/misses.txt"
  fi
fi

echo
if [ -s "$work/misses.txt" ]; then
  sed 's/^/missed: /' "$work/misses.txt"
  status=1
else
  echo "every aim met"
fi
exit $status
