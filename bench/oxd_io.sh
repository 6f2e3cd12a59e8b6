#!/usr/bin/env bash
# OXD write and read of a large measurement, once of noisy doubles (f64
# blocks) and once of 16-bit converter counts (packed blocks): samples per
# second both ways, peak memory against the samples' size (8 bytes each), the
# file size against that raw size, and an ombraconvert OXD-to-OXD run.
#   OXD_BENCH_SAMPLES  samples in all (default 10^8)
#   OXD_BENCH_CHANNELS channels they are spread over (default 8)
#   BENCH_TMPDIR       where the scratch files go (default /tmp)
# Needs build/ombraconvert and build/libombra_core.a (scripts/convert builds both).
source "$(dirname "$0")/lib.sh"
samples="${OXD_BENCH_SAMPLES:-100000000}"
channels="${OXD_BENCH_CHANNELS:-8}"
raw=$((samples * 8))

build_tool

echo "OXD: $samples samples over $channels channels, raw size $(mib "$raw" 1048576) MiB"
echo
echo "| data | step | seconds | Msamples/s | peak MiB | peak / raw | file / raw |"
echo "|---|---|---|---|---|---|---|"
status=0
for kind in double counts; do
  file="$work/$kind.oxd"
  run_timed "$tool" write-oxd "$file" "$samples" "$channels" "$kind"
  wsecs="$(field seconds)"; wsum="$(field checksum)"; wpeak="$peak_kib"; filled="$(field filled_kib)"
  size="$(file_size "$file")"
  echo "| $kind | write (tool) | $wsecs | $(rate "$samples" "$wsecs") | $(mib "$wpeak" 1024) (samples held: $(mib "$filled" 1024)) | $(ratio "$((wpeak * 1024))" "$raw") | $(ratio "$size" "$raw") |"

  run_timed "$tool" read "$file"
  rsecs="$(field seconds)"; rsum="$(field checksum)"; rpeak="$peak_kib"
  echo "| $kind | read (tool) | $rsecs | $(rate "$samples" "$rsecs") | $(mib "$rpeak" 1024) | $(ratio "$((rpeak * 1024))" "$raw") | |"
  if [ "$(field samples)" != "$samples" ] || [ "$rsum" != "$wsum" ]; then
    echo "read back differs: $(field samples) samples, checksum $rsum against $wsum" >&2
    status=1
  fi
  if [ "$((rpeak * 1024))" -ge "$((2 * raw))" ]; then
    echo "read peak memory is not below twice the samples' size" >&2
    status=1
  fi

  run_timed "$bin" /s "$file" /d "$work/copy.oxd" /df OXD
  echo "| $kind | ombraconvert OXD to OXD | $secs | $(rate "$samples" "$secs") | $(mib "$peak_kib" 1024) | $(ratio "$((peak_kib * 1024))" "$raw") | $(ratio "$(file_size "$work/copy.oxd")" "$raw") |"
  rm -f "$file" "$work/copy.oxd"
done
echo
echo "Aim: read peak memory below 2.00 x raw."
exit $status
