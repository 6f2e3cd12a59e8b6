"""Writes the CSV file of the ASCII benchmark with numpy.savetxt and prints the
seconds savetxt took: a names line, a units line, then rows of a time column
in seconds and value columns of normal noise with five decimals.

usage: make_csv.py PATH ROWS COLUMNS
"""
import sys
import time

import numpy as np


def main():
    path, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = np.random.default_rng(1)
    data = np.empty((rows, columns))
    data[:, 0] = np.arange(rows) * 0.001
    for c in range(1, columns):
        data[:, c] = rng.normal(0.0, 50.0, rows)
    names = ["Time"] + ["C%d" % c for c in range(1, columns)]
    units = ["[s]"] + ["[V]"] * (columns - 1)
    start = time.perf_counter()
    np.savetxt(path, data, fmt=["%.3f"] + ["%.5f"] * (columns - 1), delimiter=",", newline="\r\n",
               header=",".join(names) + "\r\n" + ",".join(units), comments="")
    print("seconds=%.3f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
