#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace taktstube::testing {

// Lets this thread and every thread it starts from now on (the sound client's among them) run
// ahead of ordinary work at real-time priority, as a desktop's sound does, so that a machine busy
// with other work cannot starve the stream: tests measure where the clicks land, not how an
// overloaded machine copes. Where real time is not allowed the niceness is raised instead, and
// where that is not allowed either (not root), nothing changes.
void run_ahead_of_ordinary_work();

// A PulseAudio server of the program's own, in a temporary runtime folder and without any system
// service, whose only output is a pipe sink timed by the system clock: it takes audio in real time
// like a sound card and writes what it plays, 16-bit mono, into a FIFO that a test can read.
class PrivateSoundServer {
public:
    static constexpr int SAMPLE_RATE = 44100;

    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server and points this process's sound clients at it. Must run before the
    // program first asks for audio devices. On failure `why` says what went wrong.
    bool start(QString* why);
    // Ends the server and waits for it; idempotent.
    void stop();

    QString fifo_path() const { return m_dir.filePath(QStringLiteral("output.fifo")); }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

// Reads the pipe sink's FIFO on a thread of its own from construction on, so that the sink never
// has to drop audio.
class FifoRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // When a read ended, and how many frames had arrived by then.
    struct Arrival {
        qint64 frames;
        Clock::time_point at;
    };

    explicit FifoRecorder(const QString& path);
    ~FifoRecorder();
    FifoRecorder(const FifoRecorder&) = delete;
    FifoRecorder& operator=(const FifoRecorder&) = delete;

    // Stops reading and hands over everything read.
    std::vector<qint16> finish();
    std::vector<Arrival> arrivals() const;
    // When the sink played `frame` by its own clock: it writes each block as its clock reaches the
    // block's first frame and plays the block out from there, and this reader takes each block as
    // it comes. Empty for a frame not read.
    static std::optional<Clock::time_point> played_at(const std::vector<Arrival>& arrivals,
                                                      qint64 frame);
    bool opened() const { return m_fd >= 0; }

private:
    void read_loop();

    int m_fd = -1;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_lock;
    std::vector<qint16> m_samples;
    std::vector<Arrival> m_arrivals;
    QByteArray m_partial;
    std::thread m_thread;
};

// A click found in recorded audio.
struct ClickOnset {
    // The first frame reaching half the click's own peak, which does not move with its loudness.
    qint64 frame = 0;
    int peak = 0;
};

// Clicks are sounds that rise out of at least `quiet_frames` frames of near silence.
std::vector<ClickOnset> find_clicks(const std::vector<qint16>& samples, int quiet_frames = 1000);

// How far apart the clicks lie, against beat intervals of whole milliseconds.
struct ClickSpacing {
    // Largest deviation of a click-to-click spacing from its interval, and the deviations.
    std::vector<double> deviations;
    double max_deviation = 0;
    // Time of all clicks minus the sum of their intervals.
    double drift = 0;
};

// `intervals_ms[i]` is the interval from click i to click i + 1; all figures in frames.
ClickSpacing measure_spacing(const std::vector<ClickOnset>& clicks,
                             const std::vector<int>& intervals_ms);

} // namespace taktstube::testing
