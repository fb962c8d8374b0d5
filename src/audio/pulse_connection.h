// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace taktstube {

// Holds the server's thread off while this thread talks to the server.
class PulseLock {
public:
    explicit PulseLock(pa_threaded_mainloop* loop);
    ~PulseLock();
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// One connection to the sound server, with a thread of the client library's own on which all of
// the server's replies and requests arrive, and at most one stream on it. Never starts a server:
// without one the caller goes on without sound. While it opens, a failure of the connection or
// its stream, or a server that has not answered within a few seconds, ends any wait. In a build
// without the client library it never opens.
class PulseConnection {
public:
    using Condition = std::function<bool()>;
    // Waits, with the loop locked, until `ready` holds; false when the wait was given up.
    using WaitUntil = std::function<bool(const Condition& ready)>;

    // `on_failure` is called once, on the server's thread, when the connection or its stream
    // fails after opening succeeded.
    explicit PulseConnection(std::function<void()> on_failure = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to the default server, then runs `then(wait_until)` with the loop locked, all
    // within one deadline. True when the server answered and `then` did.
    bool open(const std::function<bool(const WaitUntil&)>& then);
    // Ends the stream, the connection and the thread, after which no callback runs; idempotent.
    void close();

    // Makes the connection's stream, of 16-bit mono samples: its failure counts as the
    // connection's, and `close` ends it. Call inside `then`; null when the server refuses.
    pa_stream* new_stream(const char* name, int sample_rate);
    // Counts as a failure of the connection, for a write or read the server refused. Call on the
    // server's thread.
    void fail();
    bool failed() const { return m_failed; }

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }
    pa_stream* stream() const { return m_stream; }

private:
    static void context_changed(pa_context* context, void* self);
    static void stream_changed(pa_stream* stream, void* self);

    const std::function<void()> m_on_failure;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::atomic<bool> m_failed = false;
    // Set once opening succeeded, under the loop's lock: a failure after that is news.
    bool m_open = false;
};

} // namespace taktstube
