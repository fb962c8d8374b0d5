// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_recorder.h"

#if TAKTSTUBE_HAVE_PULSE

#include <pulse/pulseaudio.h>

namespace taktstube {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The server hands over what it captured in pieces this long, and its word on where the source
// stands runs up to one piece ahead of the truth: short pieces keep that within a tenth of a
// millisecond at the low readings (20 ms pieces put recordings 10–18 ms off their beats).
constexpr pa_usec_t FRAGMENT_USECS = 2 * PA_USEC_PER_MSEC;
// What is lost at most when the program is killed is written ten times a second anyway.
constexpr pa_usec_t LONG_FRAGMENT_USECS = 50 * PA_USEC_PER_MSEC;

} // namespace

PulseRecorder::PulseRecorder(int sample_rate)
    : m_sample_rate(sample_rate) {}

PulseRecorder::~PulseRecorder() {
    // No captured audio may reach the members once they are gone.
    m_connection.close();
}

std::unique_ptr<PulseRecorder> PulseRecorder::open(int sample_rate) {
    std::unique_ptr<PulseRecorder> recorder(new PulseRecorder(sample_rate));
    if (!recorder->connect())
        return nullptr;
    return recorder;
}

bool PulseRecorder::connect() {
    return m_connection.open([this](const auto& wait_until) {
        pa_stream* stream = m_connection.new_stream("Aufnahme", m_sample_rate);
        if (!stream)
            return false;
        pa_stream_set_read_callback(stream, data_arrived, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = uint32_t(-1);
        buffer.fragsize =
            uint32_t(pa_usec_to_bytes(FRAGMENT_USECS, pa_stream_get_sample_spec(stream)));
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_record(stream, nullptr, &buffer, flags) < 0)
            return false;
        return wait_until([stream] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
    });
}

bool PulseRecorder::has_source() {
    PulseConnection probe;
    return probe.open([&probe](const auto& wait_until) {
        struct Answer {
            pa_threaded_mainloop* loop;
            bool arrived = false;
            bool found = false;
        } answer{probe.loop()};
        pa_operation* question = pa_context_get_source_info_by_name(
            probe.context(), "@DEFAULT_SOURCE@",
            [](pa_context*, const pa_source_info* info, int end, void* data) {
                auto* answer = static_cast<Answer*>(data);
                if (info)
                    answer->found = true;
                if (end != 0) {
                    answer->arrived = true;
                    pa_threaded_mainloop_signal(answer->loop, 0);
                }
            },
            &answer);
        if (!question)
            return false;
        const bool arrived = wait_until([&answer] { return answer.arrived; });
        // A reply that never came must not land in the answer once it is gone.
        pa_operation_cancel(question);
        pa_operation_unref(question);
        return arrived && answer.found;
    });
}

std::vector<qint16> PulseRecorder::take() {
    const std::lock_guard locked(m_lock);
    std::vector<qint16> taken;
    taken.swap(m_arrived);
    return taken;
}

qint64 PulseRecorder::arrived_frames() const {
    const std::lock_guard locked(m_lock);
    return m_arrived_frames;
}

void PulseRecorder::take_longer_pieces() {
    const PulseLock locked(m_connection.loop());
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.fragsize = uint32_t(
        pa_usec_to_bytes(LONG_FRAGMENT_USECS, pa_stream_get_sample_spec(m_connection.stream())));
    if (pa_operation* change =
            pa_stream_set_buffer_attr(m_connection.stream(), &buffer, nullptr, nullptr))
        pa_operation_unref(change);
}

void PulseRecorder::ask_time() {
    if (m_asking)
        return;
    const PulseLock locked(m_connection.loop());
    if (pa_operation* question =
            pa_stream_update_timing_info(m_connection.stream(), time_arrived, this)) {
        m_asking = true;
        pa_operation_unref(question);
    }
}

std::optional<qint64> PulseRecorder::captured_frame() const {
    const std::lock_guard locked(m_lock);
    if (!m_captured)
        return std::nullopt;
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_captured_at)
            .count();
    return *m_captured + since * m_sample_rate / 1000000;
}

void PulseRecorder::data_arrived(pa_stream* pulse, size_t, void* self) {
    auto* recorder = static_cast<PulseRecorder*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(pulse) > 0) {
        if (pa_stream_peek(pulse, &data, &bytes) < 0 || bytes == 0)
            return;
        const size_t frames = bytes / sizeof(qint16);
        {
            const std::lock_guard locked(recorder->m_lock);
            if (data) {
                const auto* samples = static_cast<const qint16*>(data);
                recorder->m_arrived.insert(recorder->m_arrived.end(), samples, samples + frames);
            } else {
                recorder->m_arrived.insert(recorder->m_arrived.end(), frames, 0);
            }
            recorder->m_arrived_frames += qint64(frames);
        }
        pa_stream_drop(pulse);
    }
}

void PulseRecorder::time_arrived(pa_stream* pulse, int success, void* self) {
    auto* recorder = static_cast<PulseRecorder*>(self);
    recorder->m_asking = false;
    const pa_timing_info* info = success ? pa_stream_get_timing_info(pulse) : nullptr;
    if (!info || info->write_index_corrupt)
        return;
    // What the server has sent, plus what waits in the source and what it captured while the
    // reply travelled: the frame the source takes in as the reply arrives.
    const qint64 sent = info->write_index / qint64(sizeof(qint16));
    const qint64 behind_usecs = qint64(info->source_usec) + qint64(info->transport_usec);
    const std::lock_guard locked(recorder->m_lock);
    recorder->m_captured = sent + behind_usecs * recorder->m_sample_rate / 1000000;
    recorder->m_captured_at = SteadyClock::now();
}

} // namespace taktstube

#else

// Built without the client library: there is no recorder, and whoever asks for one learns so.
namespace taktstube {

PulseRecorder::PulseRecorder(int sample_rate)
    : m_sample_rate(sample_rate) {}

PulseRecorder::~PulseRecorder() = default;

std::unique_ptr<PulseRecorder> PulseRecorder::open(int) {
    return nullptr;
}

bool PulseRecorder::has_source() {
    return false;
}

void PulseRecorder::take_longer_pieces() {}

std::vector<qint16> PulseRecorder::take() {
    return {};
}

qint64 PulseRecorder::arrived_frames() const {
    return 0;
}

void PulseRecorder::ask_time() {}

std::optional<qint64> PulseRecorder::captured_frame() const {
    return std::nullopt;
}

} // namespace taktstube

#endif
