#!/usr/bin/env bash
# Whole conversions through ombraconvert against the tools an engineer would
# use instead, side by side in one run on the same generated inputs: each
# command runs three times, in turn with its peer, and the medians of the
# wall-clock seconds are compared; then the same again with both commands
# pinned to one processor (taskset), which compares the work per core. The
# Python peers include their imports.
#
# | conversion                                  | peer                         | aim      | one core |
# | WAV, 16-bit stereo, 1.9e7 samples -> OXD    | sox in.wav -t raw out.raw    | <= 1.5 x | <= 3 x    |
# | MAT, 1.6e7 doubles (8 channels) -> OXD      | scipy.io.loadmat             | <= 0.5 x | (shown)   |
# | CSV, 7e6 cells -> OXD                       | pandas.read_csv              | <= 0.3 x | <= 0.6 x  |
# | OXD -> CSV, 7e6 cells                       | numpy.savetxt                | <= 0.1 x | <= 0.25 x |
# | directory of 200 WAV files of 350 KB -> OXD | ombraconvert file by file    | <= 0.08 x | (not run) |
# | WAV as above -> 800 x 600 GIF               | matplotlib plot to PNG       | <= 0.04 x | (shown)   |
#
# Peak memory of each conversion is shown against 1.3 x its samples at
# 8 bytes each.
#   PEERS_SCALE    the sizes above are multiplied by this (default 1)
#   PEERS_RUNS     runs of each command (default 3)
#   BENCH_TMPDIR   where the scratch files go (default /tmp)
#   PEERS_CPU      the processor of the one-core runs (default the last one)
#   BENCH_INSTALL  0: install nothing (sox, python3-numpy, python3-scipy,
#                  python3-pandas and python3-matplotlib are installed with
#                  apt-get when missing)
# Needs build/ombraconvert, /usr/bin/time, taskset and bash; ends with 1 when a row
# misses its aim.
source "$(dirname "$0")/lib.sh"
scale="${PEERS_SCALE:-1}"
runs="${PEERS_RUNS:-3}"
cpu="${PEERS_CPU:-$(($(nproc) - 1))}"
n() { awk -v a="$1" -v s="$scale" 'BEGIN { printf "%d", a * s }'; }

need_numpy
install_missing sox python3-scipy python3-pandas python3-matplotlib
for m in scipy pandas matplotlib; do
  if ! "$py" -c "import $m" 2> /dev/null; then
    echo "$py with $m is needed (Debian package python3-$m)" >&2
    exit 1
  fi
done
command -v sox > /dev/null || { echo "sox is needed (Debian package sox)" >&2; exit 1; }
command -v taskset > /dev/null || { echo "taskset is needed (Debian package util-linux)" >&2; exit 1; }

# --- inputs ---------------------------------------------------------------
wav_samples=$(( $(n 19000000) / 2 * 2 ))
mat_rows=$(n 2000000)
csv_rows=$(n 1000000)
csv_columns=7
dir_files=200
dir_frames=87500  # 350 KB of 16-bit stereo each

"$py" "$root/bench/make_wav.py" "$work/in.wav" "$wav_samples" 2 48000
"$py" "$root/bench/make_csv.py" "$work/in.csv" "$csv_rows" "$csv_columns" > /dev/null
"$py" - "$work" "$mat_rows" "$dir_files" "$dir_frames" << 'EOF'
import os, sys, wave
import numpy as np
import scipy.io
work, rows, files, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = np.random.default_rng(2)
# Four channels of noisy doubles and four of scaled 16-bit counts, which lie
# on a grid.
variables = {}
for c in range(4):
    variables["noise%d" % c] = rng.normal(0.0, 1.0 + c, (rows, 1))
    counts = (20000 * np.sin(np.arange(rows) * (0.001 + 0.0003 * c)) + rng.normal(0, 200, rows)).round()
    variables["counts%d" % c] = (counts * 0.00125).reshape(rows, 1)
scipy.io.savemat(os.path.join(work, "in.mat"), variables, do_compression=False)
os.mkdir(os.path.join(work, "dir"))
t = np.arange(frames) / 44100.0
for f in range(files):
    block = np.empty((frames, 2), dtype="<i2")
    for c in range(2):
        block[:, c] = (15000 * np.sin(2 * np.pi * (100 + f + 7 * c) * t) + rng.normal(0, 100, frames)).astype("<i2")
    with wave.open(os.path.join(work, "dir", "f%03d.wav" % f), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(block.tobytes())
EOF
"$bin" /s "$work/in.csv" /d "$work/csv.oxd" /df OXD > /dev/null

cat > "$work/loadmat.py" << 'EOF'
import sys
import scipy.io
scipy.io.loadmat(sys.argv[1])
EOF
cat > "$work/read_csv.py" << 'EOF'
import sys
import pandas
pandas.read_csv(sys.argv[1], skiprows=[1], engine="c")
EOF
cat > "$work/savetxt.py" << EOF
import sys
import numpy as np
rows, columns = $csv_rows, $csv_columns
rng = np.random.default_rng(1)
data = np.empty((rows, columns))
data[:, 0] = np.arange(rows) * 0.001
for c in range(1, columns):
    data[:, c] = rng.normal(0.0, 50.0, rows)
np.savetxt(sys.argv[1], data, fmt=["%.3f"] + ["%.5f"] * (columns - 1), delimiter=",", newline="\r\n")
EOF
cat > "$work/plot.py" << 'EOF'
import sys, wave
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
with wave.open(sys.argv[1], "rb") as w:
    n, c, rate = w.getnframes(), w.getnchannels(), w.getframerate()
    data = np.frombuffer(w.readframes(n), dtype="<i2").reshape(n, c)
t = np.arange(n) / rate
fig = plt.figure(figsize=(8, 6), dpi=100)
for k in range(c):
    plt.plot(t, data[:, k], linewidth=0.5)
fig.savefig(sys.argv[2])
EOF
cat > "$work/one_by_one.sh" << EOF
#!/usr/bin/env bash
for f in "$work"/dir/*.wav; do
  b=\${f##*/}
  "$bin" /s "\$f" /d "$work/dir_one/\${b%.wav}.oxd" /df OXD > /dev/null || exit 1
done
EOF
chmod +x "$work/one_by_one.sh"
mkdir -p "$work/dir_one"

# --- timing ---------------------------------------------------------------
# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# medians PIN 'OURS' 'PEER': runs both in turn (under PIN, a command prefix)
# and sets a and b to the median seconds and peak_max to our largest peak.
medians() {
  local pin="$1" ours="$2" peer="$3" i
  : > "$work/a.txt"; : > "$work/b.txt"; : > "$work/m.txt"
  for ((i = 0; i < runs; i++)); do
    run_timed $pin bash -c "$ours"
    echo "$secs" >> "$work/a.txt"
    echo "$peak_kib" >> "$work/m.txt"
    run_timed $pin bash -c "$peer"
    echo "$secs" >> "$work/b.txt"
  done
  a="$(median "$work/a.txt")"
  b="$(median "$work/b.txt")"
  peak_max="$(sort -g "$work/m.txt" | tail -n 1)"
}
# verdict RATIO AIM: ok or MISSED (then status 1) in v; nothing without an
# aim.
status=0
verdict() {
  v=""
  [ -z "$2" ] && return
  v=ok
  if awk -v r="$1" -v aim="$2" 'BEGIN { exit !(r > aim) }'; then
    v=MISSED
    status=1
  fi
}
# pair NAME SAMPLES AIM AIM_ONE_CORE 'OURS' 'PEER': runs both on all cores
# and on one, and prints a row; an empty aim has no verdict, and "-" as the
# one-core aim leaves the one-core runs out.
pair() {
  local name="$1" samples="$2" aim="$3" aim1="$4" ours="$5" peer="$6"
  local r r1 peak limit one=" | | | |"
  if [ "$aim1" != "-" ]; then
    medians "taskset -c $cpu" "$ours" "$peer"
    r1="$(ratio "$a" "$b")"
    verdict "$r1" "$aim1"
    one="$a | $b | $r1 | ${aim1:+<= $aim1} | $v"
  fi
  medians "" "$ours" "$peer"
  r="$(ratio "$a" "$b")"
  verdict "$r" "$aim"
  peak="$(mib "$peak_max" 1024)"
  limit=""
  [ "$samples" -gt 0 ] && limit="$(mib $((samples * 8 * 13 / 10)) 1048576)"
  printf '| %s | %s | %s | %s | <= %s | %s | %s | %s | %s |\n' "$name" "$a" "$b" "$r" "$aim" "$v" "$one" "$peak" "$limit"
}

echo "inputs: WAV $wav_samples samples, MAT 8 x $mat_rows doubles, CSV $csv_rows rows x $csv_columns columns,"
echo "        $dir_files WAV files of $dir_frames stereo frames; $(nproc) processors; median of $runs runs;"
echo "        one core: processor $cpu; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| conversion | ours s | peer s | ratio | aim | | one core: ours s | peer s | ratio | aim | | peak MiB | 1.3 x samples MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
pair "WAV -> OXD vs sox to raw" "$wav_samples" 1.5 3 \
  "'$bin' /s '$work/in.wav' /d '$work/wav.oxd' /df OXD" \
  "sox '$work/in.wav' -t raw '$work/sox.raw'"
rm -f "$work/sox.raw" "$work/wav.oxd"
pair "MAT -> OXD vs scipy.io.loadmat" $((mat_rows * 8)) 0.5 "" \
  "'$bin' /s '$work/in.mat' /d '$work/mat.oxd' /df OXD" \
  "'$py' '$work/loadmat.py' '$work/in.mat'"
rm -f "$work/mat.oxd"
pair "CSV -> OXD vs pandas.read_csv" $((csv_rows * csv_columns)) 0.3 0.6 \
  "'$bin' /s '$work/in.csv' /d '$work/csv2.oxd' /df OXD" \
  "'$py' '$work/read_csv.py' '$work/in.csv'"
rm -f "$work/csv2.oxd"
pair "OXD -> CSV vs numpy.savetxt" $((csv_rows * csv_columns)) 0.1 0.25 \
  "'$bin' /s '$work/csv.oxd' /d '$work/out.csv' /df ASCII" \
  "'$py' '$work/savetxt.py' '$work/peer.csv'"
rm -f "$work/out.csv" "$work/peer.csv"
pair "WAV -> 800 x 600 GIF vs matplotlib to PNG" "$wav_samples" 0.04 "" \
  "'$bin' /s '$work/in.wav' /d '$work/wav.gif' /df GIF" \
  "'$py' '$work/plot.py' '$work/in.wav' '$work/plot.png'"
rm -f "$work/wav.gif" "$work/plot.png"
pair "directory of WAV -> OXD vs file by file" 0 0.08 - \
  "'$bin' /sd '$work/dir' /dd '$work/dir_out' /df OXD" \
  "'$work/one_by_one.sh'"
for f in "$work"/dir_one/*.oxd; do
  cmp -s "$f" "$work/dir_out/${f##*/}" || { echo "the directory run wrote ${f##*/} differently" >&2; status=1; }
done
exit $status
