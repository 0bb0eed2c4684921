// Speaker test analyser: finds the tones in a recording of the speaker and
// measures their pitch from interpolated rising zero crossings.
//
// Invariant: a note is a run of sound whose periods agree within 2 %; times
// are in seconds from the first sample, frequencies in Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct heard_note {
    double start;  // first sample louder than the threshold, or the first
                   // crossing of a new pitch inside a run of sound
    double end;    // just after the last loud sample of the note
    double hz;
};

// The notes in samples[0, n) at rate samples per second: sound is any sample
// whose magnitude reaches threshold, runs of sound are split by pauses of
// more than a millisecond and by changes of pitch. Notes of fewer than three
// periods are dropped.
std::vector<heard_note> find_notes(const int16_t* samples, size_t n, int rate, int threshold);

// A raw recording of native 16-bit samples; empty when it cannot be read.
std::vector<int16_t> read_samples(const std::string& path);

}  // namespace kvtest
