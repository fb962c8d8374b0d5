// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_sound_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taktstube::testing {

namespace {

constexpr int START_MILLISECONDS = 10000;
constexpr int STOP_MILLISECONDS = 5000;
// The priority PulseAudio asks for itself.
constexpr int SERVER_PRIORITY = 5;
// The program's own sound threads, just below the server as on a desktop.
constexpr int PROGRAM_PRIORITY = 4;
// Below the server and the program's sound, above ordinary work.
constexpr int READER_PRIORITY = 3;

// Real time for the given thread (0: the calling one) where allowed; elsewhere nothing changes.
void try_real_time(pid_t thread, int priority) {
    sched_param parameters{};
    parameters.sched_priority = priority;
    sched_setscheduler(thread, SCHED_RR, &parameters);
}

} // namespace

void run_ahead_of_ordinary_work() {
    // On Linux the policy belongs to the thread and passes on to the threads it starts.
    sched_param parameters{};
    parameters.sched_priority = PROGRAM_PRIORITY;
    if (sched_setscheduler(0, SCHED_RR, &parameters) != 0)
        setpriority(PRIO_PROCESS, 0, -15);
}

PrivateSoundServer::PrivateSoundServer(int channels)
    : m_channels(std::max(1, channels)) {}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

std::optional<QString> PrivateSoundServer::start() {
    if (m_running)
        return std::nullopt;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return QStringLiteral("pulseaudio is not installed (tools/setup.sh installs it)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());

    // The FIFO is ours and read from before the sink opens it, so not a block is lost.
    const QByteArray fifo = QFile::encodeName(fifo_path());
    if (mkfifo(fifo.constData(), 0600) != 0 && errno != EEXIST)
        return QStringLiteral("cannot make the FIFO: %1").arg(qt_error_string());
    m_fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return QStringLiteral("cannot open the FIFO: %1").arg(qt_error_string());
    m_stop = false;
    m_reader = std::thread([this] { read_loop(); });

    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QFile config(m_dir.filePath(QStringLiteral("server.pa")));
    if (!config.open(QIODevice::WriteOnly)) {
        stop();
        return QStringLiteral("cannot write the server's script: %1").arg(config.errorString());
    }
    // The sink comes first, so a client never finds the server without it.
    config.write(QStringLiteral("load-module module-pipe-sink file=%1 sink_name=pipe format=s16le "
                                "rate=%2 channels=%3 use_system_clock_for_timing=yes\n"
                                "set-default-sink pipe\n"
                                "set-default-source pipe.monitor\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%4\n")
                     .arg(fifo_path())
                     .arg(SAMPLE_RATE)
                     .arg(m_channels)
                     .arg(socket)
                     .toUtf8());
    config.close();

    // Everything the server keeps stays in the temporary folder; no system service, no user's
    // runtime folder and no desktop session is asked.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=%1").arg(m_dir.filePath(QStringLiteral("no-bus"))));
    for (const char* name : {"DISPLAY", "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        environment.remove(QString::fromLatin1(name));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardInputFile(QProcess::nullDevice());
    m_server.setStandardOutputFile(log_path());
    // Should the test die without cleaning up, the server goes with it.
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Root may run it like any user: without --system it only warns.
    m_server.start(
        program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--system=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                  QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                  QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), config.fileName()});
    if (!m_server.waitForStarted(START_MILLISECONDS)) {
        const QString why = m_server.errorString();
        stop();
        return QStringLiteral("pulseaudio did not start: %1").arg(why);
    }

    // Ready when clients can reach it and its sink has begun to play.
    const QDeadlineTimer deadline(START_MILLISECONDS);
    while (!(QFileInfo::exists(socket) && frames() > 0)) {
        // Waiting for its end is the pause between looks, and notices at once when it gave up.
        const bool ended = m_server.waitForFinished(20);
        if (ended || deadline.hasExpired()) {
            const QString what = ended ? QStringLiteral("pulseaudio ended at once")
                                       : QStringLiteral("pulseaudio was not playing within %1 ms")
                                             .arg(START_MILLISECONDS);
            stop();
            return QStringLiteral("%1; its log ends: %2").arg(what, log_tail());
        }
    }
    // A desktop's sound server runs at real-time priority (through its real-time helper, which
    // this machine lacks), so its sink keeps time however busy the machine is. Where allowed
    // (as root), its threads get that here; elsewhere they stay as they are.
    const QDir threads(QStringLiteral("/proc/%1/task").arg(m_server.processId()));
    for (const QString& thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        try_real_time(thread.toInt(), SERVER_PRIORITY);

    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        m_previous_server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toLocal8Bit());
    m_running = true;
    return std::nullopt;
}

void PrivateSoundServer::stop() {
    if (m_running) {
        if (m_previous_server)
            qputenv("PULSE_SERVER", *m_previous_server);
        else
            qunsetenv("PULSE_SERVER");
        m_previous_server.reset();
        m_running = false;
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(STOP_MILLISECONDS)) {
            m_server.kill();
            m_server.waitForFinished(STOP_MILLISECONDS);
        }
    }
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 PrivateSoundServer::frames() const {
    const std::lock_guard locker(m_lock);
    return qint64(m_samples.size()) / m_channels;
}

std::vector<qint16> PrivateSoundServer::samples_since(qint64 frame, int channel) const {
    const std::lock_guard locker(m_lock);
    const qint64 end = qint64(m_samples.size()) / m_channels;
    const qint64 first = std::clamp<qint64>(frame, 0, end);
    const int offset = std::clamp(channel, 0, m_channels - 1);
    std::vector<qint16> samples;
    samples.reserve(size_t(end - first));
    for (qint64 at = first; at < end; ++at)
        samples.push_back(m_samples[size_t(at * m_channels + offset)]);
    return samples;
}

std::vector<float> PrivateSoundServer::levels_since(qint64 frame, int channel) const {
    const std::vector<qint16> samples = samples_since(frame, channel);
    std::vector<float> levels;
    levels.reserve(samples.size());
    for (const qint16 sample : samples)
        levels.push_back(float(sample) / 32768.0F);
    return levels;
}

std::vector<PrivateSoundServer::Arrival> PrivateSoundServer::arrivals() const {
    const std::lock_guard locker(m_lock);
    return m_arrivals;
}

std::optional<PrivateSoundServer::Clock::time_point>
PrivateSoundServer::played_at(qint64 frame) const {
    const std::lock_guard locker(m_lock);
    const auto read =
        std::upper_bound(m_arrivals.begin(), m_arrivals.end(), frame,
                         [](qint64 f, const Arrival& arrival) { return f < arrival.frames; });
    if (read == m_arrivals.end())
        return std::nullopt;
    const qint64 first = read == m_arrivals.begin() ? 0 : std::prev(read)->frames;
    return read->at + std::chrono::microseconds((frame - first) * 1000000 / SAMPLE_RATE);
}

QString PrivateSoundServer::log_tail() const {
    QFile log(log_path());
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    return QString::fromUtf8(log.readAll().right(600)).trimmed();
}

void PrivateSoundServer::read_loop() {
    // Each block is stamped as it arrives, so the reader must not wait behind ordinary work.
    try_real_time(0, READER_PRIORITY);
    // Named, so that a benchmark can leave its work out of the program's.
    pthread_setname_np(pthread_self(), READER_THREAD_NAME);
    const qsizetype frame_bytes = qsizetype(sizeof(qint16)) * m_channels;
    char buffer[16384];
    while (!m_stop) {
        pollfd request{m_fd, POLLIN, 0};
        if (::poll(&request, 1, 20) <= 0)
            continue;
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count <= 0) {
            // No writer (before the sink opens the FIFO or after the server ended): wait rather
            // than spin on the hang-up.
            QThread::msleep(5);
            continue;
        }
        const auto at = Clock::now();
        const std::lock_guard locker(m_lock);
        m_partial.append(buffer, count);
        const qsizetype whole = m_partial.size() / frame_bytes * frame_bytes;
        for (qsizetype at = 0; at < whole; at += qsizetype(sizeof(qint16))) {
            qint16 sample = 0;
            std::memcpy(&sample, m_partial.constData() + at, sizeof sample);
            m_samples.push_back(sample);
        }
        m_partial.remove(0, whole);
        m_arrivals.push_back({qint64(m_samples.size()) / m_channels, at});
    }
}

} // namespace taktstube::testing
