// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_connection.h"

#if TAKTSTUBE_HAVE_PULSE

#include <pulse/pulseaudio.h>

namespace taktstube {

namespace {

// How long a server may take to accept the connection and the stream.
constexpr pa_usec_t ANSWER_USECS = 3 * PA_USEC_PER_SEC;

} // namespace

// Not for use in the library's callbacks: they run on the loop's own thread, which already holds
// the lock.
PulseLock::PulseLock(pa_threaded_mainloop* loop)
    : m_loop(loop) {
    pa_threaded_mainloop_lock(m_loop);
}

PulseLock::~PulseLock() {
    pa_threaded_mainloop_unlock(m_loop);
}

PulseConnection::PulseConnection(std::function<void()> on_failure)
    : m_on_failure(std::move(on_failure)) {}

PulseConnection::~PulseConnection() {
    close();
}

// On failure, whatever was made so far stays in the members until close() or the destructor frees
// it.
bool PulseConnection::open(const std::function<bool(const WaitUntil&)>& then) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "Taktstube");
    if (!m_context)
        return false;
    // Set before connecting, so that no change of state is missed. No lock is needed yet, as the
    // loop's thread has not started.
    pa_context_set_state_callback(m_context, context_changed, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    // Taken before the thread starts: no callback runs until the first wait lets go of the lock.
    const PulseLock locked(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    // A server that hangs must not hang the caller: after a while the waiting ends.
    bool out_of_time = false;
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool* out_of_time;
    } alarm{m_loop, &out_of_time};
    // One alarm covers both the connection and `then`: if connecting takes 2 of the 3 seconds,
    // `then` has 1 left.
    pa_time_event* deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + ANSWER_USECS,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* alarm = static_cast<Alarm*>(data);
            *alarm->out_of_time = true;
            pa_threaded_mainloop_signal(alarm->loop, 0);
        },
        &alarm);
    const WaitUntil wait_until = [&](const Condition& ready) {
        // Waiting releases the lock while asleep. A wake-up only says that something changed, so
        // the conditions are checked again each time.
        while (!ready() && !m_failed && !out_of_time)
            pa_threaded_mainloop_wait(m_loop);
        // Asked once more, so that an answer arriving together with the deadline still counts; a
        // failure outweighs it.
        return ready() && !m_failed;
    };
    m_open = wait_until([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }) &&
             then(wait_until);
    // The alarm points to locals of this call, so it must go while the lock still keeps the loop's
    // thread out.
    if (deadline)
        api->time_free(deadline);
    return m_open;
}

// Without a loop there is nothing to end, which makes a second call harmless.
void PulseConnection::close() {
    if (!m_loop)
        return;
    {
        const PulseLock locked(m_loop);
        if (m_stream) {
            // Callbacks go first: disconnecting changes the state, which would otherwise reach
            // fail() and be reported as a breakdown.
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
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
    // The lock must be released by now: stopping waits for the loop's thread to finish, and that
    // thread needs the lock to do so.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

pa_stream* PulseConnection::new_stream(const char* name, int sample_rate) {
    const pa_sample_spec sample_format{PA_SAMPLE_S16LE, uint32_t(sample_rate), 1};
    m_stream = pa_stream_new(m_context, name, &sample_format, nullptr);
    if (m_stream)
        pa_stream_set_state_callback(m_stream, stream_changed, this);
    return m_stream;
}

// Only the first failure gets through the exchange. `m_on_failure` runs on the loop's thread, so
// it must not call close(), which would wait for that very thread.
void PulseConnection::fail() {
    // While it opens, `open` sees the failure itself.
    if (!m_failed.exchange(true) && m_open && m_on_failure)
        m_on_failure();
}

void PulseConnection::context_changed(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        connection->fail();
    // Signalled on every change, not just failures, because open() waits for the ready state too.
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

void PulseConnection::stream_changed(pa_stream* stream, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        connection->fail();
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

} // namespace taktstube

#else

// Built without the client library: there is no server to connect to.
namespace taktstube {

PulseConnection::PulseConnection(std::function<void()> on_failure)
    : m_on_failure(std::move(on_failure)) {}

PulseConnection::~PulseConnection() = default;

// `then` is never run, so callers need no separate case for this build.
bool PulseConnection::open(const std::function<bool(const WaitUntil&)>&) {
    return false;
}

void PulseConnection::close() {}

} // namespace taktstube

#endif
