#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QProcess;

namespace taktstube::testing {

// A private PulseAudio server for hearing what the program plays. Its only sink is a pipe
// that takes sound at the pace of the system clock, like a sound card, and this object reads
// the pipe all the time, so the captured samples are a time line: frame n was played
// n / RATE seconds after the server started. While it runs, this process's PULSE_SERVER
// points at it. The server and the reader end with the object.
class PulseServer {
public:
    static constexpr int RATE = 44100;

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False when the server could not be started; error() says why.
    bool is_running() const { return m_running; }
    const QString& error() const { return m_error; }

    // Frames captured so far.
    qint64 frames() const;
    // The left channel from the given frame on, as -1..1.
    std::vector<float> left_channel_since(qint64 frame) const;

private:
    void read_pipe();

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_previous_server;
    bool m_had_server = false;
    bool m_running = false;
    QString m_error;
    int m_pipe = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<qint16> m_left;
    QByteArray m_partial;
};

} // namespace taktstube::testing
