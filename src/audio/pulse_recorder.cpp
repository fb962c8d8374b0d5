// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_recorder.h"

#if TAKTSTUBE_HAVE_PULSE

#include <pulse/pulseaudio.h>

namespace taktstube {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a server may take to accept the connection and the stream.
constexpr pa_usec_t ANSWER_USECS = 3 * PA_USEC_PER_SEC;
// The server hands over what it captured in pieces this long, and its word on where the source
// stands runs up to one piece ahead of the truth: short pieces keep that within a tenth of a
// millisecond at the low readings (20 ms pieces put recordings 10–18 ms off their beats).
constexpr pa_usec_t FRAGMENT_USECS = 2 * PA_USEC_PER_MSEC;
// What is lost at most when the program is killed is written ten times a second anyway.
constexpr pa_usec_t LONG_FRAGMENT_USECS = 50 * PA_USEC_PER_MSEC;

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

PulseRecorder::PulseRecorder(int sample_rate)
    : m_sample_rate(sample_rate) {}

PulseRecorder::~PulseRecorder() {
    close();
}

std::unique_ptr<PulseRecorder> PulseRecorder::open(int sample_rate) {
    std::unique_ptr<PulseRecorder> recorder(new PulseRecorder(sample_rate));
    if (!recorder->connect())
        return nullptr;
    return recorder;
}

bool PulseRecorder::connect() {
    return connect_context([this](const auto& wait_until) {
        const pa_sample_spec sample_format{PA_SAMPLE_S16LE, uint32_t(m_sample_rate), 1};
        m_stream = pa_stream_new(m_context, "Aufnahme", &sample_format, nullptr);
        if (!m_stream)
            return false;
        pa_stream_set_state_callback(m_stream, stream_changed, this);
        pa_stream_set_read_callback(m_stream, data_arrived, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = uint32_t(-1);
        buffer.fragsize = uint32_t(pa_usec_to_bytes(FRAGMENT_USECS, &sample_format));
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_record(m_stream, nullptr, &buffer, flags) < 0)
            return false;
        return wait_until([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    });
}

bool PulseRecorder::has_source() {
    PulseRecorder probe(0);
    return probe.connect_context([&probe](const auto& wait_until) {
        struct Answer {
            pa_threaded_mainloop* loop;
            bool arrived = false;
            bool found = false;
        } answer{probe.m_loop};
        pa_operation* question = pa_context_get_source_info_by_name(
            probe.m_context, "@DEFAULT_SOURCE@",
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

template <typename Then> bool PulseRecorder::connect_context(const Then& then) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "Taktstube");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, context_changed, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    const Locked locked(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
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
    const bool ok =
        wait_until([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }) &&
        then(wait_until);
    if (deadline)
        api->time_free(deadline);
    return ok;
}

void PulseRecorder::close() {
    if (!m_loop)
        return;
    {
        const Locked locked(m_loop);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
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
    const Locked locked(m_loop);
    const pa_sample_spec sample_format{PA_SAMPLE_S16LE, uint32_t(m_sample_rate), 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.fragsize = uint32_t(pa_usec_to_bytes(LONG_FRAGMENT_USECS, &sample_format));
    if (pa_operation* change = pa_stream_set_buffer_attr(m_stream, &buffer, nullptr, nullptr))
        pa_operation_unref(change);
}

void PulseRecorder::ask_time() {
    if (m_asking)
        return;
    const Locked locked(m_loop);
    if (pa_operation* question = pa_stream_update_timing_info(m_stream, time_arrived, this)) {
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

void PulseRecorder::context_changed(pa_context* context, void* self) {
    auto* recorder = static_cast<PulseRecorder*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        recorder->m_failed = true;
    pa_threaded_mainloop_signal(recorder->m_loop, 0);
}

void PulseRecorder::stream_changed(pa_stream* pulse, void* self) {
    auto* recorder = static_cast<PulseRecorder*>(self);
    const pa_stream_state_t state = pa_stream_get_state(pulse);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        recorder->m_failed = true;
    pa_threaded_mainloop_signal(recorder->m_loop, 0);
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
