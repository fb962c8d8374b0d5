// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_stream.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace taktstube {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a server may take to accept the connection and the stream before the metronome goes on
// without sound.
constexpr pa_usec_t ANSWER_USECS = 3 * PA_USEC_PER_SEC;
// The server's clock and the steady clock run at the same speed to a few parts in a million, so
// asking where the server stands twice a second keeps the lamps on their clicks; each question
// costs a round trip.
constexpr auto ASK_INTERVAL = std::chrono::milliseconds(500);

// Holds the stream's own thread off while this thread talks to the server.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop)
        : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace

PulseStream::PulseStream(int sample_rate, Source source, std::function<void()> on_failure)
    : m_sample_rate(sample_rate)
    , m_source(std::move(source))
    , m_on_failure(std::move(on_failure)) {}

PulseStream::~PulseStream() {
    close();
}

std::unique_ptr<PulseStream> PulseStream::open(int sample_rate, int buffer_milliseconds,
                                               Source source, std::function<void()> on_failure) {
    std::unique_ptr<PulseStream> stream(
        new PulseStream(sample_rate, std::move(source), std::move(on_failure)));
    if (!stream->connect(buffer_milliseconds))
        return nullptr;
    return stream;
}

bool PulseStream::connect(int buffer_milliseconds) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "Taktstube");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, context_changed, this);
    // Never starts a server of its own: without one the metronome runs silently, as it says.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    const Locked locked(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    // A server that hangs must not hang the card: after a while the waiting ends.
    bool out_of_time = false;
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool* out_of_time;
    } alarm{m_loop, &out_of_time};
    pa_time_event* deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + ANSWER_USECS,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* alarm = static_cast<Alarm*>(data);
            *alarm->out_of_time = true;
            pa_threaded_mainloop_signal(alarm->loop, 0);
        },
        &alarm);
    const auto wait_until = [&](const auto& ready) {
        while (!ready() && !m_failed && !out_of_time)
            pa_threaded_mainloop_wait(m_loop);
        return ready() && !m_failed;
    };
    const auto finish = [&](bool ok) {
        if (deadline)
            api->time_free(deadline);
        return ok;
    };

    if (!wait_until([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
        return finish(false);

    const pa_sample_spec sample_format{PA_SAMPLE_S16LE, uint32_t(m_sample_rate), 1};
    m_stream = pa_stream_new(m_context, "Metronom", &sample_format, nullptr);
    if (!m_stream)
        return finish(false);
    pa_stream_set_state_callback(m_stream, stream_changed, this);
    // The first request, for the whole buffer, comes as the stream gets ready.
    pa_stream_set_write_callback(m_stream, wants_audio, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.tlength =
        uint32_t(pa_usec_to_bytes(pa_usec_t(buffer_milliseconds) * 1000, &sample_format));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    // The whole way to the speaker stays within the buffer asked for; the time is read raw, as
    // the server reports it, and may step back when the server corrects itself.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, nullptr, nullptr) < 0)
        return finish(false);
    m_opened = wait_until([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    return finish(m_opened);
}

void PulseStream::close() {
    if (!m_loop)
        return;
    {
        const Locked locked(m_loop);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void PulseStream::fill(size_t bytes) {
    if (m_close_time || SteadyClock::now() - m_asked_at >= ASK_INTERVAL)
        ask_time();
    while (bytes >= sizeof(qint16)) {
        void* target = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(m_stream, &target, &size) < 0 || !target) {
            fail();
            return;
        }
        size -= size % sizeof(qint16);
        const qint64 frames = qint64(size / sizeof(qint16));
        m_source(static_cast<qint16*>(target), frames, heard_frame());
        if (pa_stream_write(m_stream, target, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            fail();
            return;
        }
        m_written += frames;
        bytes -= size;
    }
}

void PulseStream::ask_time() {
    if (m_asking)
        return;
    if (pa_operation* question = pa_stream_update_timing_info(m_stream, time_arrived, this)) {
        m_asking = true;
        m_asked_at = SteadyClock::now();
        pa_operation_unref(question);
    }
}

void PulseStream::fail() {
    // Only news once the stream was open; while it opens, connect() sees the failure itself.
    if (!m_failed.exchange(true) && m_opened)
        m_on_failure();
}

std::optional<qint64> PulseStream::heard_frame() const {
    if (!m_heard)
        return std::nullopt;
    if (!m_playing)
        return std::min(*m_heard, m_written);
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_heard_at)
            .count();
    return std::min(*m_heard + since * m_sample_rate / 1000000, m_written);
}

void PulseStream::context_changed(pa_context* context, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        stream->fail();
    pa_threaded_mainloop_signal(stream->m_loop, 0);
}

void PulseStream::stream_changed(pa_stream* pulse, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(pulse);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        stream->fail();
    pa_threaded_mainloop_signal(stream->m_loop, 0);
}

void PulseStream::wants_audio(pa_stream*, size_t bytes, void* self) {
    static_cast<PulseStream*>(self)->fill(bytes);
}

void PulseStream::time_arrived(pa_stream* pulse, int success, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    stream->m_asking = false;
    const pa_timing_info* info = success ? pa_stream_get_timing_info(pulse) : nullptr;
    if (!info || info->read_index_corrupt)
        return;
    // What the server has taken, less what waits in the device, plus what happened while the
    // reply travelled: the frame the speaker plays as the reply arrives.
    const qint64 taken = info->read_index / qint64(sizeof(qint16));
    const qint64 ahead_usecs = qint64(info->transport_usec) - qint64(info->sink_usec);
    // Before the first frame plays the figure lies below 0: that long until it does.
    const qint64 heard = taken + ahead_usecs * stream->m_sample_rate / 1000000;
    // A stream waiting for its first audio has nothing to say yet; it is asked again at once, so
    // that the first lamp does not wait for the next round.
    if (!info->playing && !stream->m_heard) {
        stream->ask_time();
        return;
    }
    const bool first = !stream->m_heard;
    stream->m_heard = heard;
    stream->m_playing = info->playing != 0;
    stream->m_heard_at = SteadyClock::now();
    // The first word goes on at once rather than with the next request: the first lamp waits
    // for it. Later ones only correct a clock that runs on meanwhile.
    if (first)
        stream->m_source(nullptr, 0, stream->heard_frame());
}

} // namespace taktstube
