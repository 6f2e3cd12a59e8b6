#!/usr/bin/env bash
# ASCII read and write of a large CSV file (a time column in seconds and
# value columns), against pandas' read_csv (C reader) on the same file and
# numpy.savetxt writing the same data. Aims: reading no slower than pandas;
# writing at least 5 x faster than numpy.savetxt.
#   ASCII_BENCH_ROWS     rows (default 10^7, about 1 GB)
#   ASCII_BENCH_COLUMNS  columns, the time column included (default 10)
#   BENCH_INSTALL        0: install nothing (python3-numpy and python3-pandas
#                        are installed with apt-get when they are missing)
#   BENCH_TMPDIR         where the scratch files go (default /tmp)
# Needs build/ombraconvert and build/libombra_core.a (scripts/convert builds
# both) and /usr/bin/python3 with numpy; pandas is timed when it is there.
source "$(dirname "$0")/lib.sh"
rows="${ASCII_BENCH_ROWS:-10000000}"
columns="${ASCII_BENCH_COLUMNS:-10}"
samples=$((rows * (columns - 1)))

need_numpy
install_missing python3-pandas
build_tool
csv="$work/in.csv"
run_timed "$py" "$root/bench/make_csv.py" "$csv" "$rows" "$columns"
savetxt_secs="$(field seconds)"
size="$(file_size "$csv")"
mb() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", b / s / 1e6; else print "inf" }'; }

echo "ASCII: $rows rows x $columns columns ($samples samples), CSV $(mib "$size" 1048576) MiB"
echo
echo "| step | seconds | MB/s (of the source CSV) | Msamples/s | peak MiB |"
echo "|---|---|---|---|---|"
row() { echo "| $1 | $2 | $(mb "$size" "$2") | $(rate "$samples" "$2") | $3 |"; }
row "numpy.savetxt (in Python)" "$savetxt_secs" "$(mib "$peak_kib" 1024) (process)"

pandas_secs=""
if "$py" -c 'import pandas' 2> /dev/null; then
  run_timed "$py" -c '
import sys, time, pandas
t = time.perf_counter()
frame = pandas.read_csv(sys.argv[1], skiprows=[1], engine="c")
print("seconds=%.3f" % (time.perf_counter() - t))
' "$csv"
  pandas_secs="$(field seconds)"
  row "pandas.read_csv, C engine (in Python)" "$pandas_secs" "$(mib "$peak_kib" 1024) (process)"
fi

status=0
run_timed "$tool" read "$csv"
read_secs="$(field seconds)"
row "our ASCII reading (datafile_io read)" "$read_secs" "$(mib "$peak_kib" 1024)"
if [ "$(field samples)" != "$samples" ]; then
  echo "read $(field samples) samples, not $samples" >&2
  status=1
fi

run_timed "$tool" convert "$csv" "$work/out.csv" ASCII
write_secs="$(field write_seconds)"
row "our ASCII writing (datafile_io convert, write part)" "$write_secs" "$(mib "$peak_kib" 1024)"
echo "(written: $(mib "$(file_size "$work/out.csv")" 1048576) MiB in the default layout, last row: $(tail -n 1 "$work/out.csv" | tr -d "\r" | cut -c1-60))"
rm -f "$work/out.csv"

run_timed "$bin" /s "$csv" /d "$work/out.csv" /df ASCII
row "ombraconvert CSV to CSV" "$secs" "$(mib "$peak_kib" 1024)"
rm -f "$work/out.csv"

echo
if [ -n "$pandas_secs" ]; then
  echo "reading: ours / pandas = $(ratio "$read_secs" "$pandas_secs") (aim <= 1.00)"
  if awk -v a="$read_secs" -v b="$pandas_secs" 'BEGIN { exit !(a > b) }'; then status=1; fi
fi
echo "writing: numpy.savetxt / ours = $(ratio "$savetxt_secs" "$write_secs") (aim >= 5.00)"
if awk -v a="$write_secs" -v b="$savetxt_secs" 'BEGIN { exit !(5 * a > b) }'; then status=1; fi
exit $status
