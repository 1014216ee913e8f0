// The three book operations of a relisting on a large book: read it, replace the row
// of the relisted item (the last row: every row is compared), rewrite it whole.
// The book is the file named by ZANOKI_BENCH_BOOK (book_vs_python.py makes one).
#include "book/listing_book.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string book_path() {
    const char* path = std::getenv("ZANOKI_BENCH_BOOK");
    return path ? path : "";
}

csv_records the_book() {
    static const csv_read_result read = read_csv(book_path());
    return read.records;
}

void BM_read_csv(benchmark::State& state) {
    for (auto _ : state) {
        csv_read_result read = read_csv(book_path());
        if (!read.ok)
            state.SkipWithError("book not readable");
        benchmark::DoNotOptimize(read.records.data());
    }
}

void BM_update_list(benchmark::State& state) {
    csv_records records = the_book();
    csv_record relisted = records.back();
    relisted.set(6, "m99999999999");
    for (auto _ : state)
        benchmark::DoNotOptimize(&update_list(records, relisted, 1));
}

void BM_write_csv(benchmark::State& state) {
    const csv_records records = the_book();
    const std::string target = book_path() + ".written.csv";
    for (auto _ : state)
        if (!write_csv(target, records).ok)
            state.SkipWithError("rewrite failed");
    std::filesystem::remove(target);
}

} // namespace

BENCHMARK(BM_read_csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_csv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
