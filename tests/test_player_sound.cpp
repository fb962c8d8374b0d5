// SPDX-License-Identifier: GPL-3.0-or-later
// What the media player really plays, heard through a private sound server.
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "private_sound_server.h"
#include "test_support.h"
#include "tone_files.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using testing::PrivateSoundServer;

namespace {

constexpr int RATE = PrivateSoundServer::SAMPLE_RATE;
constexpr int WINDOW = RATE / 100; // 10 ms
constexpr float LOUD = 0.05F;

float window_level(const std::vector<float>& samples, size_t first) {
    float peak = 0.0F;
    for (size_t i = first; i < std::min(first + WINDOW, samples.size()); ++i) {
        peak = std::max(peak, std::abs(samples[i]));
    }
    return peak;
}

// The loud stretches as [first, last) in windows of 10 ms; gaps of up to `bridge` windows
// (the codec's or the stretcher's own fades) do not split a stretch.
QList<std::pair<int, int>> loud_stretches(const std::vector<float>& samples, int bridge = 2) {
    QList<std::pair<int, int>> stretches;
    const int windows = static_cast<int>(samples.size() / WINDOW);
    for (int w = 0; w < windows; ++w) {
        if (window_level(samples, size_t(w) * WINDOW) < LOUD) {
            continue;
        }
        if (!stretches.isEmpty() && w - stretches.last().second <= bridge) {
            stretches.last().second = w + 1;
        } else {
            stretches.append({w, w + 1});
        }
    }
    return stretches;
}

// The frequency from the rising zero crossings between two sample indices; 0 when too few.
double frequency(const std::vector<float>& samples, size_t first, size_t last) {
    std::optional<size_t> first_crossing;
    size_t last_crossing = 0;
    int crossings = 0;
    for (size_t i = std::max<size_t>(first, 1); i < std::min(last, samples.size()); ++i) {
        if (samples[i - 1] < 0.0F && samples[i] >= 0.0F) {
            if (!first_crossing) {
                first_crossing = i;
            }
            last_crossing = i;
            ++crossings;
        }
    }
    if (crossings < 3) {
        return 0.0;
    }
    return (crossings - 1) * double(RATE) / double(last_crossing - *first_crossing);
}

// The median of the frequencies of 50 ms pieces: one dropout of the sound server under load
// spoils a piece, not the measure.
double median_frequency(const std::vector<float>& samples, size_t first, size_t last) {
    std::vector<double> pieces;
    for (size_t at = first; at + 5 * WINDOW <= last; at += 5 * WINDOW) {
        pieces.push_back(frequency(samples, at, at + 5 * WINDOW));
    }
    if (pieces.empty()) {
        return 0.0;
    }
    std::nth_element(pieces.begin(), pieces.begin() + pieces.size() / 2, pieces.end());
    return pieces[pieces.size() / 2];
}

constexpr int QUIET = -1;
// A window that holds the end of one tone and the start of the next.
constexpr int BETWEEN = -2;

// Of the given frequencies, the one within 5 % of what each 20 ms window holds, QUIET or BETWEEN.
QList<int> classify(const std::vector<float>& samples, const QList<double>& frequencies) {
    QList<int> classes;
    for (size_t first = 0; first + 2 * WINDOW <= samples.size(); first += WINDOW) {
        if (window_level(samples, first) < LOUD) {
            classes.append(QUIET);
            continue;
        }
        const double heard = frequency(samples, first, first + 2 * WINDOW);
        const auto near = std::find_if(frequencies.begin(), frequencies.end(), [heard](double f) {
            return std::abs(heard - f) <= f * 0.05;
        });
        classes.append(near == frequencies.end() ? BETWEEN : int(near - frequencies.begin()));
    }
    return classes;
}

} // namespace

class TestPlayerSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        // The player's threads, started from here, keep up with the sink however busy the
        // machine is: what it plays is measured, not how it copes with an overload.
        testing::run_ahead_of_ordinary_work();
        if (const auto why = m_server.start()) {
            QFAIL(qPrintable(*why));
        }
    }

    void cleanupTestCase() {
        for (MediaPlayerDialog* player : attachments::open_players()) {
            delete player;
        }
        m_server.stop();
    }

    void tempo_keeps_the_pitch_data() {
        QTest::addColumn<int>("percent");
        QTest::addRow("full tempo") << 100;
        QTest::addRow("three quarters") << 75;
        QTest::addRow("half tempo") << 50;
    }

    // Two seconds of 440 Hz last 2 s / tempo and stay at 440 Hz.
    void tempo_keeps_the_pitch() {
        QFETCH(int, percent);
        const QString path = m_folder.filePath(u"ton.wav"_s);
        QVERIFY(!testing::write_tones(path, {{0, 300}, {440, 2000}, {0, 300}}));
        MediaPlayerDialog player(std::nullopt, u"ton.wav"_s, u"Ton"_s, nullptr, path);
        player.tempo_box()->setCurrentIndex(player.tempo_box()->findData(percent));
        QCOMPARE(player.tempo(), percent);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);

        const std::vector<float> heard = play_to_the_end(player, 2600 * 100 / percent);
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto stretches = loud_stretches(heard);
        QCOMPARE(stretches.size(), 1);
        const double expected = 2000.0 * 100 / percent;
        const double lasted = (stretches[0].second - stretches[0].first) * 10.0;
        QVERIFY2(std::abs(lasted - expected) <= expected * 0.05,
                 qPrintable(u"lasted %1 ms, expected %2 ms"_s.arg(lasted).arg(expected)));
        // The middle, away from the stretcher's fades at both ends.
        const size_t first = size_t(stretches[0].first) * WINDOW + RATE / 5;
        const size_t last = size_t(stretches[0].second) * WINDOW - RATE / 5;
        const double pitch = median_frequency(heard, first, last);
        QVERIFY2(std::abs(pitch - 440.0) <= 440.0 * 0.02, qPrintable(u"heard %1 Hz"_s.arg(pitch)));
    }

    void loop_seam_is_clean_data() {
        QTest::addColumn<int>("percent");
        QTest::addRow("full tempo") << 100;
        QTest::addRow("three quarters") << 75;
        QTest::addRow("half tempo") << 50;
    }

    // A loop over three steady tones of 150 ms between a tone before A and one after B. Every
    // pass is heard whole at every tempo: the tone after the seam and the one before B last as
    // long as they last anywhere else, nothing falls silent, nothing from outside the loop is
    // heard, and each pass takes the loop's time. (Below full tempo the stretcher's held-back sound
    // from before B used to come after a silent hole at the seam, breaking up the tone before B.)
    void loop_seam_is_clean() {
        QFETCH(int, percent);
        constexpr int TONE = 150;
        const QString path = m_folder.filePath(u"naht.wav"_s);
        QVERIFY(!testing::write_tones(
            path, {{392, 300}, {523, TONE}, {659, TONE}, {784, TONE}, {988, 300}}));
        MediaPlayerDialog player(std::nullopt, u"naht.wav"_s, u"Naht"_s, nullptr, path);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);
        player.tempo_box()->setCurrentIndex(player.tempo_box()->findData(percent));
        player.playback()->set_position(300);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(300), 5000);
        QTest::mouseClick(player.loop_start_button(), Qt::LeftButton);
        player.playback()->set_position(300 + 3 * TONE);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(300 + 3 * TONE), 5000);
        QTest::mouseClick(player.loop_end_button(), Qt::LeftButton);
        QCOMPARE(player.loop_end().value_or(-1), qint64(300 + 3 * TONE));

        const int tone_windows = TONE * 100 / percent / 10;
        const qint64 start = m_server.frames();
        player.toggle_playback();
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->playback_state(), QMediaPlayer::PlayingState,
                                  5000);
        QTest::qWait(3 * TONE * 100 / percent * 7 / 2);
        player.stop();
        const QList<int> classes =
            classify(m_server.levels_since(start), {392, 523, 659, 784, 988});

        // Each pass begins where A's tone begins after the tone before B.
        QList<int> passes;
        for (int w = 1; w < classes.size(); ++w) {
            if (classes[w] == 1 && classes[w - 1] != 1 &&
                (passes.isEmpty() || w - passes.last() > tone_windows)) {
                passes.append(w);
            }
        }
        QVERIFY2(passes.size() >= 3, qPrintable(u"%1 passes heard"_s.arg(passes.size())));
        for (int k = 0; k + 1 < passes.size(); ++k) {
            const auto ms = [&](int tone) {
                return int(std::count(classes.begin() + passes[k], classes.begin() + passes[k + 1],
                                      tone)) *
                       10;
            };
            const QString pass = u"pass %1: %2 ms quiet, %3/%4/%5 ms of the tones, %6 ms "
                                 "outside the loop"_s.arg(k)
                                     .arg(ms(QUIET))
                                     .arg(ms(1))
                                     .arg(ms(2))
                                     .arg(ms(3))
                                     .arg(ms(0) + ms(4));
            const int expected = TONE * 100 / percent;
            const int lasted = (passes[k + 1] - passes[k]) * 10;
            QVERIFY2(ms(QUIET) <= 10 && ms(0) + ms(4) <= 10, qPrintable(pass));
            // A tone loses a window or two at its ends to the changes of tone, and the stretcher
            // may move a splice by up to its search window (14 ms of the file).
            const auto whole = [&](int tone) {
                return ms(tone) >= expected - 45 && ms(tone) <= expected + 25;
            };
            QVERIFY2(whole(2) && whole(3), qPrintable(pass));
            // The first pass began with a start, not with a seam.
            if (k > 0) {
                QVERIFY2(whole(1), qPrintable(pass));
                QVERIFY2(std::abs(lasted - 3 * expected) <= 40,
                         qPrintable(u"%1; the pass took %2 ms"_s.arg(pass).arg(lasted)));
            }
        }
    }

    // "Schleife aus" while the loop plays: playback goes on past B to the end of the file.
    void loop_off_plays_on() {
        const QString path = m_folder.filePath(u"schleife.wav"_s);
        QVERIFY(!testing::write_tones(path, {{330, 1000}, {660, 100}, {440, 900}, {880, 1000}}));
        MediaPlayerDialog player(std::nullopt, u"schleife.wav"_s, u"Schleife"_s, nullptr, path);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);
        player.playback()->set_position(1000);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(1000), 5000);
        player.set_loop_start();
        player.playback()->set_position(2000);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(2000), 5000);
        player.set_loop_end();

        const qint64 start = m_server.frames();
        player.toggle_playback();
        QTest::qWait(1500);
        QTest::mouseClick(player.loop_off_button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->playback_state(), QMediaPlayer::StoppedState,
                                  10'000);
        QTest::qWait(300);
        const QList<int> classes = classify(m_server.levels_since(start), {330, 660, 440, 880});
        // Two passes of A's mark, then the whole of what lies behind B.
        QVERIFY2(classes.count(1) >= 15, qPrintable(u"%1 mark windows"_s.arg(classes.count(1))));
        QVERIFY2(classes.count(3) >= 95, qPrintable(u"%1 windows after B"_s.arg(classes.count(3))));
    }

    void button_follows_the_engine_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("recording") << u"ton.wav"_s;
        QTest::addRow("video") << u"kurs.mp4"_s;
    }

    // The window prepares the file as it opens, and "Pause" shows only once the engine plays:
    // a click on "Abspielen" does not flip the button by itself.
    void button_follows_the_engine() {
        QFETCH(QString, name);
        const QString wav = m_folder.filePath(u"ton.wav"_s);
        QVERIFY(!testing::write_tones(wav, {{440, 1500}}));
        const QString path = m_folder.filePath(name);
        if (path != wav) {
            if (const auto why = testing::encode(testing::mp4_encoder(), wav, path)) {
                QFAIL(qPrintable(*why));
            }
        }
        MediaPlayerDialog player(std::nullopt, name, name, nullptr, path);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);
        if (player.player() != nullptr) {
            QCOMPARE(player.player()->mediaStatus(), QMediaPlayer::LoadedMedia);
        }

        QSignalSpy states(player.playback(), &media_player::Playback::playback_state_changed);
        QTest::mouseClick(player.play_button(), Qt::LeftButton);
        QCOMPARE(player.playback()->playback_state(), QMediaPlayer::StoppedState);
        QCOMPARE(player.play_button()->text(), u"▶ Abspielen"_s);
        QTRY_COMPARE_WITH_TIMEOUT(player.play_button()->text(), u"❚❚ Pause"_s, 5000);
        QCOMPARE(states.size(), 1);
        QCOMPARE(player.playback()->playback_state(), QMediaPlayer::PlayingState);

        QTest::mouseClick(player.play_button(), Qt::LeftButton);
        QCOMPARE(player.play_button()->text(), u"▶ Abspielen"_s);
        QCOMPARE(player.playback()->playback_state(), QMediaPlayer::PausedState);
    }

    void heard_from_start_to_end_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoder");
        QTest::addRow("MP3") << u"lied.mp3"_s << testing::mp3_encoder();
        QTest::addRow("MP4") << u"kurs.mp4"_s << testing::mp4_encoder();
    }

    // A 2.4 s recording that opens with 660 Hz and closes with 880 Hz is heard whole: both ends,
    // and no silence between. (Under heavy load Qt's player may skip a few tens of milliseconds
    // to keep in time, anywhere, the ends included; the length and the ends allow for that.)
    void heard_from_start_to_end() {
        QFETCH(QString, name);
        QFETCH(QString, encoder);
        const QString wav = m_folder.filePath(u"quelle.wav"_s);
        QVERIFY(!testing::write_tones(wav, {{660, 200}, {440, 2000}, {880, 200}}));
        const QString path = m_folder.filePath(name);
        if (const auto why = testing::encode(encoder, wav, path)) {
            QFAIL(qPrintable(*why));
        }
        MediaPlayerDialog player(std::nullopt, name, name, nullptr, path);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);

        const std::vector<float> heard = play_to_the_end(player, 2400 + 1000);
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto stretches = loud_stretches(heard, 3);
        QCOMPARE(stretches.size(), 1);
        const double lasted = (stretches[0].second - stretches[0].first) * 10.0;
        QVERIFY2(lasted >= 2400 - 150 && lasted <= 2400 + 60,
                 qPrintable(u"heard %1 ms of 2400 ms"_s.arg(lasted)));
        const QList<int> classes = classify(heard, {660, 440, 880});
        const auto windows_of = [&](int k) { return classes.count(k) * 10; };
        QVERIFY2(windows_of(0) >= 140, qPrintable(u"%1 ms of the opening"_s.arg(windows_of(0))));
        QVERIFY2(windows_of(2) >= 140, qPrintable(u"%1 ms of the closing"_s.arg(windows_of(2))));
        QCOMPARE(classes[stretches[0].first + 1], 0);
        QCOMPARE(classes[stretches[0].second - 3], 2);
    }

private:
    // Plays from the start until the player stops by itself and returns what was heard.
    std::vector<float> play_to_the_end(MediaPlayerDialog& player, int milliseconds) {
        const qint64 start = m_server.frames();
        player.toggle_playback();
        // The waits are bounded: a player that never ends fails the test instead of hanging it.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(player.playback()->playback_state(),
                                      QMediaPlayer::PlayingState, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(player.playback()->playback_state(),
                                      QMediaPlayer::StoppedState, milliseconds + 10'000);
        }();
        // The sink's last buffer on its way into the pipe.
        QTest::qWait(300);
        return m_server.levels_since(start);
    }

    // Stereo, as a desktop plays; the tests listen to the left channel.
    PrivateSoundServer m_server{2};
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestPlayerSound)
#include "test_player_sound.moc"
