// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the media player is heard after "Abspielen" in a newly opened window, for a WAV, an
// MP3 and an MP4 (a video, played by Qt's player). Everything plays into a private PulseAudio
// server whose pipe sink runs on the system clock like a sound card; the time is from the click
// to the moment the sink plays the first sample that is not silent, as a listener hears it.
// Each window is opened, shown, and left alone for a moment before the click, as a hand needs to
// reach the button. Beside each figure stands a floor measured in the same run, just before it:
// the file's first samples handed to a PulseAudio stream that is already open (and asks for
// audio as it makes room), the cheapest correct way to sound them; in a build without libpulse,
// a QAudioSink that pulls its audio. (A bare
// playbin left prerolled is no floor: its sound server stream keeps a clock that runs while it
// waits, so it starts as late as it waited.)
// "Pause" is when the play button first said so, also from the click.
//
//   bench_player [runs] [reach-ms]     (default 5 runs per file, 800 ms before the click)
#include "app/attachments/media_player_dialog.h"
#include "audio/qt_click_output.h"
#if TAKTSTUBE_HAVE_PULSE
#include "audio/pulse_stream.h"
#endif
#include "private_sound_server.h"
#include "test_support.h"
#include "tone_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using testing::PrivateSoundServer;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RATE = PrivateSoundServer::SAMPLE_RATE;
constexpr int TONE_HZ = 440;
constexpr int TONE_MILLISECONDS = 1500;
// Well above the sink's silence, well below the tone at half scale.
constexpr int LOUD = 300;
constexpr int GIVE_UP_MILLISECONDS = 10'000;

QString load_average() {
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        return u"?"_s;
    }
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// One start: how long until the first sound and until the button said "Pause".
struct Start {
    std::optional<double> sound;
    std::optional<double> pause;
};

// Waits until the sink has played sound from `first` on, or gives up; `watch` runs between looks.
std::optional<qint64> wait_for_sound(const PrivateSoundServer& server, qint64 first,
                                     const std::function<void()>& watch = {}) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < GIVE_UP_MILLISECONDS) {
        const std::vector<qint16> heard = server.samples_since(first);
        const auto loud = std::find_if(heard.begin(), heard.end(),
                                       [](qint16 sample) { return std::abs(sample) >= LOUD; });
        if (loud != heard.end()) {
            return first + (loud - heard.begin());
        }
        if (watch) {
            watch();
        }
        QTest::qWait(2);
    }
    return std::nullopt;
}

// The sink quiet again, so that one start's sound is not taken for the next one's.
void wait_for_silence(const PrivateSoundServer& server) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < GIVE_UP_MILLISECONDS) {
        QTest::qWait(100);
        const std::vector<qint16> last = server.samples_since(server.frames() - RATE / 5);
        if (std::all_of(last.begin(), last.end(),
                        [](qint16 sample) { return std::abs(sample) < LOUD; })) {
            return;
        }
    }
}

std::optional<double> sound_after(const PrivateSoundServer& server, qint64 frame,
                                  Clock::time_point clicked) {
    if (const auto at = server.played_at(frame)) {
        return milliseconds(*at - clicked);
    }
    return std::nullopt;
}

Start player_start(const PrivateSoundServer& server, const QString& path, int reach) {
    const QString name = path.section(u'/', -1);
    auto* player = new MediaPlayerDialog(std::nullopt, name, name, nullptr, path);
    player->show();
    if (!QTest::qWaitForWindowExposed(player)) {
        qWarning("The player window did not show.");
    }
    QTest::qWait(reach);
    Start result;
    const qint64 first = server.frames();
    const Clock::time_point clicked = Clock::now();
    QTest::mouseClick(player->play_button(), Qt::LeftButton);
    const QString pause = player->play_button()->text();
    const auto watch = [&] {
        if (!result.pause && player->play_button()->text().contains(u"Pause"_s)) {
            result.pause = milliseconds(Clock::now() - clicked);
        }
    };
    if (const auto frame = wait_for_sound(server, first, watch)) {
        result.sound = sound_after(server, *frame, clicked);
    }
    if (!result.pause && pause.contains(u"Pause"_s)) {
        result.pause = 0.0;
    }
    for (int i = 0; i < 100 && !result.pause; ++i) {
        watch();
        QTest::qWait(5);
    }
    player->close();
    delete player;
    wait_for_silence(server);
    return result;
}

// The file's first samples handed to a stream that is already open and asks for audio itself:
// silence until the click, the tone from then on.
std::optional<double> stream_start(const PrivateSoundServer& server, int reach) {
    std::vector<qint16> tone(RATE / 5);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = qint16(
            std::lround(16384 * std::sin(2 * std::numbers::pi * TONE_HZ * double(i) / RATE)));
    }
    std::atomic<bool> playing = false;
    size_t played = 0;
    const ClickOutput::Source source = [&](qint16* samples, qint64 frames, std::optional<qint64>) {
        for (qint64 i = 0; i < frames; ++i) {
            samples[i] = playing && played < tone.size() ? tone[played++] : 0;
        }
    };
#if TAKTSTUBE_HAVE_PULSE
    const std::unique_ptr<ClickOutput> stream = PulseStream::open(RATE, 50, source, [] {});
#else
    const std::unique_ptr<ClickOutput> stream = QtClickOutput::open(RATE, 50, source, [] {});
#endif
    if (!stream) {
        return std::nullopt;
    }
    QTest::qWait(reach);
    const qint64 first = server.frames();
    const Clock::time_point clicked = Clock::now();
    playing = true;
    std::optional<double> result;
    if (const auto frame = wait_for_sound(server, first)) {
        result = sound_after(server, *frame, clicked);
    }
    wait_for_silence(server);
    return result;
}

QString figure(const std::optional<double>& value) {
    return value ? u"%1"_s.arg(*value, 6, 'f', 0) : u"     –"_s;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    testing::use_private_settings();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int reach = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 800;

    QTextStream out(stdout);
    PrivateSoundServer server(2);
    if (const auto why = server.start()) {
        out << u"No private sound server, so nothing is heard: %1\n"_s.arg(*why);
        return 1;
    }
    QTemporaryDir folder;
    const QString wav = folder.filePath(u"ton.wav"_s);
    const QString mp3 = folder.filePath(u"ton.mp3"_s);
    const QString mp4 = folder.filePath(u"ton.mp4"_s);
    std::optional<QString> why = testing::write_tones(wav, {{TONE_HZ, TONE_MILLISECONDS}});
    if (!why) {
        why = testing::encode(testing::mp3_encoder(), wav, mp3);
    }
    if (!why) {
        why = testing::encode(testing::mp4_encoder(TONE_MILLISECONDS / 40), wav, mp4);
    }
    if (why) {
        out << u"The test files could not be made: %1\n"_s.arg(*why);
        return 1;
    }

    out << u"From the click on \"Abspielen\" to the first sound heard, in ms; %1 runs per file, "
           "each in a newly opened window clicked %2 ms after it showed. Load average at the "
           "start %3.\n"
           "floor = the first samples written into an open PulseAudio stream; ratio = player / "
           "floor.\n\n"_s.arg(runs)
               .arg(reach)
               .arg(load_average());
    out << u"file  run   player  Pause   floor  ratio  load\n"_s;
    out.flush();
    for (const QString& path : {wav, mp3, mp4}) {
        const QString kind = path.section(u'.', -1).toUpper();
        std::vector<double> players;
        std::vector<double> streams;
        for (int run = 1; run <= runs; ++run) {
            const std::optional<double> floor = stream_start(server, reach);
            const Start start = player_start(server, path, reach);
            const QString ratio = start.sound && floor && *floor > 0
                                      ? u"%1"_s.arg(*start.sound / *floor, 6, 'f', 1)
                                      : u"     –"_s;
            out << u"%1 %2 %3 %4 %5 %6  %7\n"_s.arg(kind, -4)
                       .arg(run, 4)
                       .arg(figure(start.sound), 8)
                       .arg(figure(start.pause))
                       .arg(figure(floor), 7)
                       .arg(ratio)
                       .arg(load_average());
            out.flush();
            for (const auto& [value, list] :
                 {std::pair{start.sound, &players}, std::pair{floor, &streams}}) {
                if (value) {
                    list->push_back(*value);
                }
            }
        }
        const double floor = median(streams);
        out << u"%1 median %2        %3 %4\n\n"_s.arg(kind, -4)
                   .arg(median(players), 6, 'f', 0)
                   .arg(floor, 7, 'f', 0)
                   .arg(floor > 0 ? median(players) / floor : 0.0, 6, 'f', 1);
        out.flush();
    }
    server.stop();
    return 0;
}
