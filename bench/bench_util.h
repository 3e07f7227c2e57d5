// Helpers the file-handler benchmarks share: timing and the list arguments.
#ifndef XD_BENCH_UTIL_H
#define XD_BENCH_UTIL_H

#include <chrono>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A comma-separated list of numbers ("10000,100000"); stops at the first
// part that is not a number.
inline std::vector<long> parse_list(const char *s) {
    std::vector<long> out;
    while (*s != '\0') {
        char *end;
        long v = std::strtol(s, &end, 10);
        if (end == s)
            break;
        out.push_back(v);
        s = *end == ',' ? end + 1 : end;
    }
    return out;
}

} // namespace bench

#endif
