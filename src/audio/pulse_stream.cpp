// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_stream.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace taktstube {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The server's clock and the steady clock run at the same speed to a few parts in a million, so
// asking where the server stands twice a second keeps the lamps on their clicks; each question
// costs a round trip.
constexpr auto ASK_INTERVAL = std::chrono::milliseconds(500);

} // namespace

PulseStream::PulseStream(int sample_rate, Source source, std::function<void()> on_failure)
    : m_sample_rate(sample_rate)
    , m_source(std::move(source))
    , m_connection(std::move(on_failure)) {}

PulseStream::~PulseStream() {
    // No request may reach the source once it is gone.
    m_connection.close();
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
    return m_connection.open([this, buffer_milliseconds](const auto& wait_until) {
        pa_stream* stream = m_connection.new_stream("Metronom", m_sample_rate);
        if (!stream)
            return false;
        // The first request, for the whole buffer, comes as the stream gets ready.
        pa_stream_set_write_callback(stream, wants_audio, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(buffer_milliseconds) * 1000,
                                                   pa_stream_get_sample_spec(stream)));
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        // The whole way to the speaker stays within the buffer asked for; the time is read raw,
        // as the server reports it, and may step back when the server corrects itself.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) < 0)
            return false;
        return wait_until([stream] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
    });
}

void PulseStream::fill(size_t bytes) {
    if (m_close_time || SteadyClock::now() - m_asked_at >= ASK_INTERVAL)
        ask_time();
    while (bytes >= sizeof(qint16)) {
        void* target = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(m_connection.stream(), &target, &size) < 0 || !target) {
            m_connection.fail();
            return;
        }
        size -= size % sizeof(qint16);
        const qint64 frames = qint64(size / sizeof(qint16));
        m_source(static_cast<qint16*>(target), frames, heard_frame());
        if (pa_stream_write(m_connection.stream(), target, size, nullptr, 0, PA_SEEK_RELATIVE) <
            0) {
            m_connection.fail();
            return;
        }
        m_written += frames;
        bytes -= size;
    }
}

void PulseStream::ask_time() {
    if (m_asking)
        return;
    if (pa_operation* question =
            pa_stream_update_timing_info(m_connection.stream(), time_arrived, this)) {
        m_asking = true;
        m_asked_at = SteadyClock::now();
        pa_operation_unref(question);
    }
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
