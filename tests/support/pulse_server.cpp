/*
 * Runs a PulseAudio process whose sink writes into a FIFO and collects the left channel of what
 * arrives there. The constructor sets everything up in order: FIFO, reader thread, server script,
 * process, then a wait until sound flows, and last the PULSE_SERVER variable. The reader thread
 * appends samples to a vector that the query methods read under the same mutex. The destructor
 * undoes the steps, and also copes with a constructor that gave up halfway.
 */
#include "pulse_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taktstube::testing {

namespace {

// Applies twice, first to the process start and then afresh to the wait for readiness, so
// construction may take about 20 seconds before it gives up.
constexpr int START_MILLISECONDS = 10'000;
constexpr int FRAME_BYTES = 4; // two channels of 16 bits

} // namespace

// Failures do not throw: each sets the error text and returns with `m_running` still false. The
// object is then fully constructed, so the destructor still runs and releases whatever had been
// set up by that point.
PulseServer::PulseServer() {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString fifo = m_folder.filePath(QStringLiteral("sink.fifo"));
    const QString socket = m_folder.filePath(QStringLiteral("native"));
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
        m_error = QStringLiteral("mkfifo failed");
        return;
    }
    // Without O_NONBLOCK, opening a FIFO for reading would block until a writer appears, and the
    // server is not started yet. O_CLOEXEC keeps the descriptor out of the server process.
    m_pipe = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_pipe < 0) {
        m_error = QStringLiteral("cannot open the pipe");
        return;
    }
    m_reader = std::thread([this] { read_pipe(); });

    QFile script(m_folder.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the server script");
        return;
    }
    // The sink is loaded before the socket module, so a client that can connect finds the sink in
    // place. Format and channel count must agree with FRAME_BYTES, or the reader would split
    // frames wrongly.
    script.write(QStringLiteral("load-module module-pipe-sink file=%1 sink_name=pipe format=s16le "
                                "rate=%2 channels=2 use_system_clock_for_timing=yes\n"
                                "set-default-sink pipe\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%3\n")
                     .arg(fifo)
                     .arg(RATE)
                     .arg(socket)
                     .toUtf8());
    // Closing flushes the script to disk before the server reads it.
    script.close();

    // Everything of the server's own stays in the temporary folder: no system service, no
    // user's runtime directory.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       m_folder.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // The server logs to stderr; merging the channels brings that into the log file, which the
    // readiness check quotes on failure.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_folder.filePath(QStringLiteral("server.log")));
    // Should this process die without ending the server, the server ends itself once it has
    // had no client for half a minute.
    m_process->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                      QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                      QStringLiteral("--exit-idle-time=30"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-target=stderr")});
    if (!m_process->waitForStarted(START_MILLISECONDS)) {
        m_error = QStringLiteral("pulseaudio does not start: %1").arg(m_process->errorString());
        return;
    }
    // Ready when its socket is there and the sink has begun to write.
    const QDeadlineTimer deadline(START_MILLISECONDS);
    // The socket shows that clients can connect; a captured frame shows that the whole way from
    // sink through FIFO to reader works.
    while (!(QFile::exists(socket) && frames() > 0)) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            QFile log(m_folder.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("pulseaudio is not ready: %1")
                          .arg(QString::fromUtf8(log.readAll().right(600)));
            return;
        }
        QThread::msleep(20);
    }
    // Kept apart from the value, because a variable that is set but empty must be put back as such
    // and not removed.
    m_had_server = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previous_server = qgetenv("PULSE_SERVER");
    // Changed only after the server is ready, so the failure paths above leave the environment
    // alone and the destructor has nothing to restore for them.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());
    m_running = true;
}

// The reader keeps draining the FIFO while the server shuts down, and is joined before the
// descriptor is closed, so it never polls a closed one.
PulseServer::~PulseServer() {
    if (m_running) {
        if (m_had_server) {
            qputenv("PULSE_SERVER", m_previous_server);
        } else {
            qunsetenv("PULSE_SERVER");
        }
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_stop = true;
    if (m_reader.joinable()) {
        m_reader.join();
    }
    if (m_pipe >= 0) {
        ::close(m_pipe);
    }
}

qint64 PulseServer::frames() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<qint64>(m_left.size());
}

// A negative frame gives the whole recording, one past the end an empty result. Dividing by 32768
// maps -32768 to exactly -1 and 16384 to 0.5; the largest sample stays just below 1.
std::vector<float> PulseServer::left_channel_since(qint64 frame) const {
    const std::lock_guard lock(m_mutex);
    std::vector<float> samples;
    const auto first = static_cast<size_t>(std::clamp<qint64>(frame, 0, qint64(m_left.size())));
    samples.reserve(m_left.size() - first);
    for (size_t i = first; i < m_left.size(); ++i) {
        samples.push_back(static_cast<float>(m_left[i]) / 32768.0F);
    }
    return samples;
}

void PulseServer::read_pipe() {
    char buffer[16384];
    while (!m_stop) {
        pollfd watched{m_pipe, POLLIN, 0};
        // The 20 ms timeout lets the loop look at `m_stop` regularly even in silence, which bounds
        // how long the destructor's join waits.
        if (::poll(&watched, 1, 20) <= 0) {
            continue;
        }
        const ssize_t count = ::read(m_pipe, buffer, sizeof buffer);
        if (count <= 0) {
            // No writer yet (or a short break): wait rather than spin on the hang-up.
            QThread::msleep(5);
            continue;
        }
        m_partial.append(buffer, count);
        // A read may end in the middle of a frame. With 10 bytes pending, `whole` is 8: two frames
        // are taken and 2 bytes stay for the next read to complete.
        const qsizetype whole = m_partial.size() / FRAME_BYTES * FRAME_BYTES;
        const std::lock_guard lock(m_mutex);
        for (qsizetype at = 0; at < whole; at += FRAME_BYTES) {
            qint16 left = 0;
            // Copies the first two bytes of each frame, the left sample; stepping by FRAME_BYTES
            // skips the right one.
            std::memcpy(&left, m_partial.constData() + at, sizeof left);
            m_left.push_back(left);
        }
        m_partial.remove(0, whole);
    }
}

} // namespace taktstube::testing
