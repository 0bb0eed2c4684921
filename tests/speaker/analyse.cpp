// Speaker test analyser: runs of sound, then runs of equal periods.
// Invariant: crossing times are fractional sample indexes, increasing.
#include "tests/speaker/analyse.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kvtest {

namespace {

// Turns samples into notes in stages: loud stretches are cut out, their rising zero crossings are
// placed between samples, and neighbouring periods that agree form one pitch. Positions stay
// indexes into the whole sample array until the rate turns them into seconds.
struct run {
    size_t from, to;  // [from, to) holds the loud samples of one run
};

std::vector<run> sound_runs(const int16_t* s, size_t n, int rate, int threshold) {
    std::vector<run> runs;
    size_t gap = static_cast<size_t>(rate / 1000);
    bool open = false;
    size_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        if (std::abs(static_cast<int>(s[i])) < threshold) continue;
        // At 48000 Hz gap is 48: loud samples 48 apart stay in one run, 49 apart split it. This
        // bridges the quiet samples near a tone's zero crossings.
        if (open && i - last > gap) {
            runs.back().to = last + 1;
            open = false;
        }
        if (!open) runs.push_back(run{i, i + 1});
        open = true;
        last = i;
    }
    if (open) runs.back().to = last + 1;
    return runs;
}

std::vector<double> rising_crossings(const int16_t* s, size_t from, size_t to) {
    std::vector<double> xs;
    for (size_t i = from + 1; i < to; ++i) {
        // A sample of exactly 0 counts once, and the difference divided by is always positive.
        // With -100 at index 9 and 300 at 10, the crossing is 9.25.
        if (s[i - 1] < 0 && s[i] >= 0)
            xs.push_back(static_cast<double>(i - 1) +
                         static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]));
    }
    return xs;
}

// Splits crossings into groups of agreeing periods: index ranges [a, b].
std::vector<std::pair<size_t, size_t>> period_groups(const std::vector<double>& xs) {
    std::vector<std::pair<size_t, size_t>> groups;
    size_t a = 0;
    for (size_t i = 1; i < xs.size(); ++i) {
        double p = xs[i] - xs[i - 1];
        if (i - 1 > a) {
            // The mean leaves out the new period p. After periods 100, 100, 100 a period of 50 is
            // off by more than 2, so the group closes and the next one starts at the crossing they
            // share.
            double mean = (xs[i - 1] - xs[a]) / static_cast<double>(i - 1 - a);
            if (std::fabs(p - mean) > 0.02 * mean) {
                groups.emplace_back(a, i - 1);
                a = i - 1;
            }
        }
    }
    if (xs.size() >= 2) groups.emplace_back(a, xs.size() - 1);
    return groups;
}

void notes_of_run(const int16_t* s, run r, int rate, std::vector<heard_note>& out) {
    std::vector<double> xs = rising_crossings(s, r.from, r.to);
    bool first = true;
    for (auto [a, b] : period_groups(xs)) {
        // Also drops the odd period where two pitches meet.
        if (b - a < 3) continue;
        double hz = static_cast<double>(b - a) * rate / (xs[b] - xs[a]);
        double start = first ? static_cast<double>(r.from) : xs[a];
        // The earlier note was given the run's end for want of a better one; it now ends where
        // this pitch starts, which also covers any dropped group between them.
        if (!first) out.back().end = xs[a] / rate;
        out.push_back(heard_note{start / rate, static_cast<double>(r.to) / rate, hz});
        first = false;
    }
}

}  // namespace

std::vector<heard_note> find_notes(const int16_t* samples, size_t n, int rate, int threshold) {
    std::vector<heard_note> notes;
    for (run r : sound_runs(samples, n, rate, threshold)) notes_of_run(samples, r, rate, notes);
    return notes;
}

std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte is dropped: 7 bytes give 3 samples.
    std::vector<int16_t> s(bytes.size() / sizeof(int16_t));
    std::memcpy(s.data(), bytes.data(), s.size() * sizeof(int16_t));
    return s;
}

}  // namespace kvtest
