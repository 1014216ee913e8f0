#!/usr/bin/python3
"""Book benchmark: read, update_list and write_csv of a 20,000-row listing book, for
ザノキ against the anchor, Python doing the same with its csv module and cp932 codec
(what a seller's own script would use on a book a Windows spreadsheet saved) on the
same file, in the same run. Prints the time of each and the ratio, the median of five
rounds.

Usage: bench/book/book_vs_python.py BUILD_DIR [OTHER_BUILD_DIR]
(Release or RelWithDebInfo builds). Given a second build, for instance one of an
earlier commit, it runs too, its rounds between the others, and its figures and
ratios are printed beside the first build's.

The titles keep to characters that Shift_JIS and code page 932 both encode the same,
so that a build of either codec reads the book.

Both sides report processor time (what the code costs, whatever else the machine
runs) and elapsed time (which for write_csv includes waiting for the disk to take the
flushed file). Traces go to /dev/null on both sides.
"""
import contextlib
import csv
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROWS = 20000
ROUNDS = 5
HEADER = ["ナンバー", "商品ID", "タイトル", "いいね数", "現在価格", "[設定]自動出品価格",
          "現在の商品ID", "商品ID履歴", "[設定]自動出品回数", "自動出品実績", "自動出品日時",
          "データ追加日時", "再出品商品判定", "自由メモ"]
TITLE_CHARS = "帽子青赤白黒ニット子供用大人用新品未使用春夏秋冬セットレディースメンズ" \
              "ｶﾀｶﾅーABCxyz0123 【】（）・"
CODEC = "cp932"


def make_book(path):
    rnd = random.Random(7)
    rows = [HEADER]
    for n in range(1, ROWS + 1):
        first = "m%011d" % rnd.randrange(10 ** 11)
        relisted = ["m%011d" % rnd.randrange(10 ** 11) for _ in range(rnd.randrange(3))]
        title = "".join(rnd.choice(TITLE_CHARS) for _ in range(rnd.randrange(15, 40)))
        price = str(rnd.randrange(300, 30000))
        rows.append([str(n), first, title, "0", price, price, (relisted or [first])[-1],
                     ",".join([first] + relisted), str(rnd.randrange(4)), str(len(relisted)),
                     "01/02 03:04" if relisted else "0", "01/01 10:00",
                     rnd.choice(["初回取り込みデータ", "無し", first]), ""])
    with open(path, "w", encoding=CODEC, newline="") as f:
        csv.writer(f).writerows(rows)


def read_csv(path):
    with open(path, encoding=CODEC, newline="") as f:
        return list(csv.reader(f))


def update_list(rows, data, key):
    for i, row in enumerate(rows):
        print(row[key].strip() + "=>" + data[key].strip())
        if row[key].strip() == data[key].strip():
            rows[i] = data
            print("match:" + str(key))
            return rows
    rows.append(data)
    print("not_match")
    return rows


def write_csv(path, rows):
    """The same atomic replace as the tool: a temporary file beside, flushed, put in place."""
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=os.path.basename(path))
    with os.fdopen(fd, "w", encoding=CODEC, newline="") as f:
        csv.writer(f).writerows(rows)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def mean_ms(run, repeat):
    """Mean processor and elapsed milliseconds of one run."""
    run()  # warm-up
    cpu, wall = time.process_time(), time.perf_counter()
    for _ in range(repeat):
        run()
    return ((time.process_time() - cpu) / repeat * 1000,
            (time.perf_counter() - wall) / repeat * 1000)


def python_times(path):
    rows = read_csv(path)
    data = list(rows[-1])
    data[6] = "m99999999999"
    target = path + ".python.csv"
    with open(os.devnull, "w") as null, contextlib.redirect_stdout(null):
        times = {
            "read_csv": mean_ms(lambda: read_csv(path), 20),
            "update_list": mean_ms(lambda: update_list(rows, data, 1), 20),
            "write_csv": mean_ms(lambda: write_csv(target, rows), 20),
        }
    os.remove(target)
    return times


def native_times(build, path):
    out = path + ".json"
    subprocess.run([os.path.join(build, "bench/book/bench_listing_book"),
                    "--benchmark_out=" + out, "--benchmark_out_format=json",
                    "--benchmark_min_time=0.5"],
                   env=dict(os.environ, ZANOKI_BENCH_BOOK=path),
                   stdout=subprocess.DEVNULL, check=True)
    with open(out) as f:
        results = json.load(f)["benchmarks"]
    return {b["name"].removeprefix("BM_"): (b["cpu_time"], b["real_time"]) for b in results}


def median_of(results):
    return {name: tuple(statistics.median(r[name][k] for r in results) for k in (0, 1))
            for name in results[0]}


def main():
    builds = [os.path.abspath(b) for b in sys.argv[1:3]]
    with tempfile.TemporaryDirectory(dir=os.path.dirname(builds[0])) as work:
        path = os.path.join(work, "shuppin.csv")
        make_book(path)
        print("book: %d rows, %d bytes, python codec %s" % (ROWS, os.path.getsize(path), CODEC))
        # Alternating rounds (python, then each build); the median of each side counts,
        # which keeps out most of what other programs on the machine cost.
        rounds = [[python_times(path)] + [native_times(b, path) for b in builds]
                  for _ in range(ROUNDS)]
        python = median_of([r[0] for r in rounds])
        natives = [median_of([r[1 + i] for r in rounds]) for i in range(len(builds))]
    for i, build in enumerate(builds):
        print("\n[%d] %s" % (i + 1, build))
    names = ["read_csv", "update_list", "write_csv"]
    for kind, k in [("processor time", 0), ("elapsed time", 1)]:
        head = "".join("%12s %7s" % ("[%d] ms" % (i + 1), "ratio") for i in range(len(builds)))
        print("\n%-12s %12s %s" % (kind, "python ms", head))
        totals = [0.0] * (len(builds) + 1)
        for name in names + ["all three"]:
            if name == "all three":
                figures = totals
            else:
                figures = [python[name][k]] + [n[name][k] for n in natives]
                totals = [t + f for t, f in zip(totals, figures)]
            cells = "".join("%12.2f %6.1fx" % (ours, figures[0] / ours) for ours in figures[1:])
            print("%-12s %12.2f %s" % (name, figures[0], cells))


if __name__ == "__main__":
    main()
