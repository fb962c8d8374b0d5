// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/click_output.h"

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace taktstube {

// A playback stream of 16-bit mono samples on the sound server (PulseAudio, or PipeWire through
// its PulseAudio service) that knows which frame is being heard. It reads the server's own
// timing replies unsmoothed: the smoothed clock behind QAudioSink::processedUSecs runs 10–30 ms
// behind what the speaker plays, which shows as beat lamps lighting visibly after their clicks.
// All calls come from one thread; the server's replies arrive on a thread of the stream's own.
class PulseStream final : public ClickOutput {
public:
    // Connects to the default server and opens a stream that holds about `buffer_milliseconds`
    // ahead of the speaker. Empty when no server answers or it refuses the stream.
    static std::unique_ptr<PulseStream> open(int sample_rate, int buffer_milliseconds);
    ~PulseStream() override;
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Frames the server takes now without waiting.
    qint64 writable_frames() override;
    // Hands `frames` samples to the server: all of them, or none when it refused them.
    qint64 write(const qint16* samples, qint64 frames) override;
    // Asks the server where it is; the reply arrives a moment later. One question at a time.
    void ask_time() override;
    // The frame now reaching the speaker: the server's latest reply, run on in real time since it
    // arrived. Empty until the first reply.
    std::optional<qint64> heard_frame() const override;
    // The server went away or dropped the stream.
    bool failed() const override { return m_failed; }

private:
    PulseStream(int sample_rate);
    bool connect(int buffer_milliseconds);
    void close();

    static void context_changed(pa_context* context, void* self);
    static void stream_changed(pa_stream* stream, void* self);
    static void time_arrived(pa_stream* stream, int success, void* self);

    const int m_sample_rate;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_asking = false;

    // The latest reply, as the frame heard at the moment it arrived.
    mutable std::mutex m_time_lock;
    std::optional<qint64> m_heard;
    // False while the server waits for more audio: the heard frame stands still then.
    bool m_playing = false;
    std::chrono::steady_clock::time_point m_heard_at;
    qint64 m_written = 0;
};

} // namespace taktstube
