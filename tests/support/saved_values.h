#pragma once
// Keeps the module-wide values a test changes (glb_market, glb_program_dir, ...)
// and puts them back when the test ends, whatever it did meanwhile:
//   saved_values saved{glb_market, glb_program_dir};
#include <tuple>

template <class... T> struct saved_values {
    std::tuple<T&...> places;
    std::tuple<T...> values;

    explicit saved_values(T&... v) : places(v...), values(v...) {}
    ~saved_values() { places = values; }
    saved_values(const saved_values&) = delete;
    saved_values& operator=(const saved_values&) = delete;
};
