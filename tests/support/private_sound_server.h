// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace taktstube::testing {

// Lets this thread and every thread it starts from now on (the sound client's among them) run
// ahead of ordinary work at real-time priority, as a desktop's sound does, so that a machine busy
// with other work cannot starve the stream: tests measure where the sound lands, not how an
// overloaded machine copes. Where real time is not allowed the niceness is raised instead, and
// where that is not allowed either (not root), nothing changes.
void run_ahead_of_ordinary_work();

// A PulseAudio server of the tests' own, in a temporary runtime folder and without any system
// service or desktop session. Its output is a pipe sink timed by the system clock: it takes audio
// in real time like a sound card and writes what it plays, 16-bit, into a FIFO that this object
// reads on a thread of its own from the start on, so the sink never has to drop audio. What was
// read is a time line: frame n was played about n / SAMPLE_RATE seconds after the sink began.
// While it runs, this process's sound clients (PULSE_SERVER) go to it; it ends with the object.
// Its default source is the sink's monitor, so that a recording takes in exactly what plays.
class PrivateSoundServer {
public:
    static constexpr int SAMPLE_RATE = 44100;
    // The name of the thread that reads what the sink played.
    static constexpr const char* READER_THREAD_NAME = "sink reader";
    using Clock = std::chrono::steady_clock;

    // When a read from the FIFO ended, and how many frames had arrived by then.
    struct Arrival {
        qint64 frames;
        Clock::time_point at;
    };

    // `channels` is what the sink offers its clients; what they play is mixed to that.
    explicit PrivateSoundServer(int channels = 1);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server, waits until its sink plays and points this process's sound clients at
    // it. Must run before the program first asks for audio devices. Returns why it could not;
    // a missing `pulseaudio` is such a reason, since the project's set-up installs it.
    [[nodiscard]] std::optional<QString> start();
    // Ends the server and the reader and restores PULSE_SERVER; idempotent.
    void stop();
    bool is_running() const { return m_running; }

    int channels() const { return m_channels; }
    // Frames the sink has played so far.
    qint64 frames() const;
    // One channel of what was played from `frame` on.
    std::vector<qint16> samples_since(qint64 frame, int channel = 0) const;
    // The same as -1..1.
    std::vector<float> levels_since(qint64 frame, int channel = 0) const;
    std::vector<Arrival> arrivals() const;
    // When the sink played `frame` by its own clock: it writes each block as its clock reaches
    // the block's first frame and plays the block out from there, and the reader takes each
    // block as it comes. Empty for a frame not read yet.
    std::optional<Clock::time_point> played_at(qint64 frame) const;

private:
    QString fifo_path() const { return m_dir.filePath(QStringLiteral("output.fifo")); }
    QString log_path() const { return m_dir.filePath(QStringLiteral("server.log")); }
    QString log_tail() const;
    void read_loop();

    const int m_channels;
    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_running = false;
    std::optional<QByteArray> m_previous_server;

    int m_fd = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_reader;
    mutable std::mutex m_lock;
    // Interleaved as the sink writes them; a deque, so a long run never copies it all at once.
    std::deque<qint16> m_samples;
    std::vector<Arrival> m_arrivals;
    QByteArray m_partial;
};

} // namespace taktstube::testing
