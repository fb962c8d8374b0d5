/*
 * Runs a private PulseAudio server, records what it plays and measures where the clicks lie.
 * PrivateSoundServer::start() has to succeed before a FifoRecorder is made, because the server
 * creates the FIFO and the recorder only opens it. The recorder's thread collects samples and
 * arrival times under one lock until finish() joins it and hands the samples over. find_clicks()
 * turns those into onsets, which measure_spacing() compares with the expected beats. Positions are
 * counted in frames at SAMPLE_RATE, and with one channel a frame is one sample.
 */
#include "sound_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace taktstube::testing {

namespace {

// Applies twice in start(), first to the launch of the process and then to the setup of its sink.
constexpr int START_MILLISECONDS = 10000;
constexpr int STOP_MILLISECONDS = 5000;
// The priority PulseAudio asks for itself.
constexpr int REAL_TIME_PRIORITY = 5;

} // namespace

void run_ahead_of_ordinary_work() {
    // On Linux the policy belongs to the thread and passes on to the threads it starts.
    sched_param parameters{};
    // One below REAL_TIME_PRIORITY, so that the server's threads still go before this program's.
    parameters.sched_priority = 4;
    if (sched_setscheduler(0, SCHED_RR, &parameters) != 0)
        setpriority(PRIO_PROCESS, 0, -15);
}

// The server has to end before the members go, since m_dir then removes the folder it works in.
PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

bool PrivateSoundServer::start(QString* why) {
    // Gives every error path a single return statement; `why` may be null.
    const auto fail = [why](const QString& message) {
        if (why)
            *why = message;
        return false;
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return fail(QStringLiteral("pulseaudio is not installed (tools/setup.sh installs it)"));
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(m_dir.errorString()));

    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QFile config(m_dir.filePath(QStringLiteral("server.pa")));
    if (!config.open(QIODevice::WriteOnly))
        return fail(config.errorString());
    // The format must agree with the reader: signed 16-bit little-endian on one channel is what
    // FifoRecorder copies into its samples, and the rate is the one that turns frames into time.
    config.write(
        QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                       "load-module module-pipe-sink file=%2 sink_name=probe format=s16le rate=%3 "
                       "channels=1 use_system_clock_for_timing=yes\n"
                       "set-default-sink probe\n")
            .arg(socket, fifo_path())
            .arg(SAMPLE_RATE)
            .toUtf8());
    // Closing flushes the script to the file before the server reads it.
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything the server keeps stays in the temporary folder; no desktop session is asked.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=%1").arg(m_dir.filePath(QStringLiteral("no-bus"))));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardInputFile(QProcess::nullDevice());
    // Should the test die without cleaning up, the server goes with it.
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Root may run it like any user: without --system it only warns.
    m_server.start(
        program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--realtime=no"),
                  QStringLiteral("--high-priority=no"), QStringLiteral("--log-level=error"),
                  QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), config.fileName()});
    if (!m_server.waitForStarted(START_MILLISECONDS))
        return fail(QStringLiteral("pulseaudio did not start: %1").arg(m_server.errorString()));

    const QDeadlineTimer deadline(START_MILLISECONDS);
    // A started process is not yet a usable server. The socket appears when clients can be served
    // and the FIFO when the sink exists, so both are waited for.
    while (!(QFileInfo::exists(socket) && QFileInfo::exists(fifo_path()))) {
        if (m_server.state() != QProcess::Running) {
            stop();
            return fail(QStringLiteral("pulseaudio ended at once"));
        }
        if (deadline.hasExpired()) {
            stop();
            return fail(
                QStringLiteral("pulseaudio set up no sink within %1 ms").arg(START_MILLISECONDS));
        }
        QThread::msleep(20);
    }
    // A desktop's sound server runs at real-time priority (through its real-time helper, which
    // this machine lacks), so its sink keeps time however busy the machine is. Where allowed
    // (as root), its threads get that here; elsewhere they stay as they are.
    const QDir threads(QStringLiteral("/proc/%1/task").arg(m_server.processId()));
    // On Linux the policy is set for each thread separately; a call with the process number alone
    // would reach just the main thread. The result is ignored because a refusal is acceptable.
    for (const QString& thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        sched_param parameters{};
        parameters.sched_priority = REAL_TIME_PRIORITY;
        sched_setscheduler(thread.toInt(), SCHED_RR, &parameters);
    }
    // Set last, so that a failed start leaves this process's environment as it was.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toLocal8Bit());
    return true;
}

void PrivateSoundServer::stop() {
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills after five seconds, so the call can take up to twice that
    // long.
    m_server.terminate();
    if (!m_server.waitForFinished(STOP_MILLISECONDS)) {
        m_server.kill();
        m_server.waitForFinished(STOP_MILLISECONDS);
    }
}

FifoRecorder::FifoRecorder(const QString& path) {
    // The sink holds the FIFO open itself, so opening it never waits.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // When opening failed no thread starts, opened() is false and finish() returns nothing.
    if (m_fd >= 0)
        m_thread = std::thread([this] { read_loop(); });
}

FifoRecorder::~FifoRecorder() {
    finish();
}

void FifoRecorder::read_loop() {
    char buffer[16384];
    while (!m_stop) {
        pollfd request{m_fd, POLLIN, 0};
        // The timeout of 20 ms bounds how long finish() waits for this thread to notice m_stop
        // while no audio comes.
        if (::poll(&request, 1, 20) <= 0)
            continue;
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        // Nothing to read, or no writer at the moment, is not the end; the loop tries again until
        // it is told to stop.
        if (count <= 0)
            continue;
        // Taken before the lock, so that waiting for another thread does not make the block seem
        // later.
        const auto at = Clock::now();
        const std::lock_guard locker(m_lock);
        m_partial.append(buffer, count);
        // A read may end in the middle of a sample. Of 5 bytes, 4 become two samples and the last
        // waits in m_partial for the next read.
        const qsizetype whole = m_partial.size() / 2 * 2;
        const size_t before = m_samples.size();
        m_samples.resize(before + size_t(whole / 2));
        std::memcpy(m_samples.data() + before, m_partial.constData(), size_t(whole));
        m_partial.remove(0, whole);
        // Stores the running total rather than the size of this block; played_at() searches these
        // rising totals.
        m_arrivals.push_back({qint64(m_samples.size()), at});
    }
}

std::vector<qint16> FifoRecorder::finish() {
    // The order matters: the thread must have ended before the descriptor closes, or it could read
    // from a number already given to another file.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    const std::lock_guard locker(m_lock);
    // Leaves m_samples empty, so a second call, such as the destructor's, returns nothing. The
    // arrivals stay available.
    return std::exchange(m_samples, {});
}

std::vector<FifoRecorder::Arrival> FifoRecorder::arrivals() const {
    const std::lock_guard locker(m_lock);
    return m_arrivals;
}

std::optional<FifoRecorder::Clock::time_point>
FifoRecorder::played_at(const std::vector<Arrival>& arrivals, qint64 frame) {
    // Finds the first block whose total exceeds the frame, which is the block holding it, as
    // frames count from 0. With totals 4410 and 8820, frame 6615 lies in the second block, 2205
    // frames after its start, and so was played 50 ms after that block's arrival.
    const auto read =
        std::upper_bound(arrivals.begin(), arrivals.end(), frame,
                         [](qint64 f, const Arrival& arrival) { return f < arrival.frames; });
    if (read == arrivals.end())
        return std::nullopt;
    const qint64 first = read == arrivals.begin() ? 0 : std::prev(read)->frames;
    return read->at +
           std::chrono::microseconds((frame - first) * 1000000 / PrivateSoundServer::SAMPLE_RATE);
}

std::vector<ClickOnset> find_clicks(const std::vector<qint16>& samples, int quiet_frames) {
    // Near silence lies below this; the quietest click of the program peaks far above it.
    constexpr int QUIET = 64;
    // The peak is looked for in the first part of a click only, well inside any beat interval.
    constexpr qint64 PEAK_WINDOW = 2000;
    std::vector<ClickOnset> clicks;
    // Starts as if silence had gone before, so that a click in the very first frame counts.
    qint64 quiet = quiet_frames;
    const auto size = qint64(samples.size());
    for (qint64 frame = 0; frame < size; ++frame) {
        if (std::abs(int(samples[size_t(frame)])) < QUIET) {
            ++quiet;
            continue;
        }
        // A loud frame after a shorter pause belongs to the click already found. This also covers
        // the few quiet frames where a wave crosses zero.
        if (quiet >= quiet_frames) {
            const qint64 end = std::min(size, frame + PEAK_WINDOW);
            int peak = 0;
            for (qint64 i = frame; i < end; ++i)
                peak = std::max(peak, std::abs(int(samples[size_t(i)])));
            qint64 onset = frame;
            // Ends at the peak at the latest. For a peak of 10000 the onset is the first frame of
            // at least 5000.
            while (onset < end && std::abs(int(samples[size_t(onset)])) * 2 < peak)
                ++onset;
            clicks.push_back({onset, peak});
        }
        quiet = 0;
    }
    return clicks;
}

ClickSpacing measure_spacing(const std::vector<ClickOnset>& clicks,
                             const std::vector<int>& intervals_ms) {
    ClickSpacing result;
    double nominal_total = 0;
    // Stops at the end of the shorter list; with fewer than two clicks the result stays empty and
    // zero.
    for (size_t i = 1; i < clicks.size() && i - 1 < intervals_ms.size(); ++i) {
        const double nominal = intervals_ms[i - 1] * PrivateSoundServer::SAMPLE_RATE / 1000.0;
        // Deviations have no sign but the drift does. For two intervals of 500 ms, 22050 frames
        // each, clicks at 0, 22060 and 44100 deviate by 10 and 10, while the drift ends at 0.
        const double deviation = std::abs(double(clicks[i].frame - clicks[i - 1].frame) - nominal);
        result.deviations.push_back(deviation);
        result.max_deviation = std::max(result.max_deviation, deviation);
        nominal_total += nominal;
        // Overwritten for each click, so the value for the last one compared remains.
        result.drift = double(clicks[i].frame - clicks.front().frame) - nominal_total;
    }
    return result;
}

} // namespace taktstube::testing
