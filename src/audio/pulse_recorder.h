// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/pulse_connection.h"

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_stream;

namespace taktstube {

// A record stream of 16-bit mono samples from the sound server's default source, read through
// the same client library as the metronome's clicks, so that both are timed by the server's own
// clock: `captured_frame` beside the click stream's heard frame tells where in the recording each
// click was heard. Frames are counted from the stream's first; a gap the server reports is filled
// with silence, so that the count never slips against the clock.
// In a build without the client library (TAKTSTUBE_WITH_PULSE=OFF) there is no recorder: `open`
// always comes back empty.
class PulseRecorder {
public:
    // Empty when no server answers, it has no source, or it refuses the stream.
    static std::unique_ptr<PulseRecorder> open(int sample_rate);
    // Whether a server answers and has a default source to record from; asks and closes again
    // without recording.
    static bool has_source();
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    // The samples that arrived since the last call, in order.
    std::vector<qint16> take();
    // Frames that arrived so far, taken or not.
    qint64 arrived_frames() const;
    // Once the clocks are compared, audio may come in longer pieces, which wakes the program
    // less often.
    void take_longer_pieces();
    // Asks the server where the source is; the reply arrives a moment later. One at a time.
    void ask_time();
    // The frame the source captures now: the server's latest reply, run on in real time since it
    // arrived. Empty until the first reply.
    std::optional<qint64> captured_frame() const;
    bool failed() const { return m_connection.failed(); }

private:
    explicit PulseRecorder(int sample_rate);
    bool connect();

    static void data_arrived(pa_stream* stream, size_t bytes, void* self);
    static void time_arrived(pa_stream* stream, int success, void* self);

    const int m_sample_rate;
    std::atomic<bool> m_asking = false;

    mutable std::mutex m_lock;
    std::vector<qint16> m_arrived;
    qint64 m_arrived_frames = 0;
    std::optional<qint64> m_captured;
    std::chrono::steady_clock::time_point m_captured_at;

    // Last, so that it closes first and no callback finds the members above gone.
    PulseConnection m_connection;
};

} // namespace taktstube
