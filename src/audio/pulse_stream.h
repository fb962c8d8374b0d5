// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/click_output.h"
#include "audio/pulse_connection.h"

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pa_stream;

namespace taktstube {

// A playback stream of 16-bit mono samples on the sound server (PulseAudio, or PipeWire through
// its PulseAudio service) that knows which frame is being heard. The server asks for audio when
// the buffer runs low, and the stream fills it from its source right then, on the thread of the
// server's replies: between two such requests nothing wakes. It reads the server's own timing
// replies unsmoothed: the smoothed clock behind QAudioSink::processedUSecs runs 10–30 ms behind
// what the speaker plays, which shows as beat lamps lighting visibly after their clicks.
class PulseStream final : public ClickOutput {
public:
    // Connects to the default server and opens a stream that holds about `buffer_milliseconds`
    // ahead of the speaker, filled from `source`. Empty when no server answers or it refuses the
    // stream. `on_failure` is called once, from the stream's thread, when the server goes away or
    // drops the stream later.
    static std::unique_ptr<PulseStream> open(int sample_rate, int buffer_milliseconds,
                                             Source source, std::function<void()> on_failure);
    ~PulseStream() override;
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    void keep_time_close(bool close) override { m_close_time = close; }

private:
    PulseStream(int sample_rate, Source source, std::function<void()> on_failure);
    bool connect(int buffer_milliseconds);
    void fill(size_t bytes);
    void ask_time();
    std::optional<qint64> heard_frame() const;

    static void wants_audio(pa_stream* stream, size_t bytes, void* self);
    static void time_arrived(pa_stream* stream, int success, void* self);

    const int m_sample_rate;
    const Source m_source;
    std::atomic<bool> m_close_time = false;

    // Touched only on the stream's thread, in the server's callbacks.
    bool m_asking = false;
    std::chrono::steady_clock::time_point m_asked_at;
    // The latest reply, as the frame heard at the moment it arrived.
    std::optional<qint64> m_heard;
    // False while the server waits for more audio: the heard frame stands still then.
    bool m_playing = false;
    std::chrono::steady_clock::time_point m_heard_at;
    qint64 m_written = 0;

    // Last, so that it closes first and no callback finds the members above gone.
    PulseConnection m_connection;
};

} // namespace taktstube
