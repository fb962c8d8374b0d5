// What the media player really plays, heard through a private sound server.
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "private_sound_server.h"
#include "test_support.h"

#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gst/gst.h>
#include <numbers>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using testing::PrivateSoundServer;

namespace {

constexpr int RATE = PrivateSoundServer::SAMPLE_RATE;
constexpr int WINDOW = RATE / 100; // 10 ms
constexpr float LOUD = 0.05F;

// A piece of a test signal: a sine of the frequency (0 for silence) for the milliseconds.
struct Tone {
    double frequency;
    int milliseconds;
};

// A mono 16-bit WAV file of the tones one after the other, at half full scale.
void write_wav(const QString& path, const QList<Tone>& tones) {
    QByteArray samples;
    QDataStream out(&samples, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    double phase = 0.0;
    for (const Tone& tone : tones) {
        const int count = RATE * tone.milliseconds / 1000;
        for (int i = 0; i < count; ++i) {
            out << static_cast<qint16>(tone.frequency > 0 ? std::lround(16384 * std::sin(phase))
                                                          : 0);
            phase += 2 * std::numbers::pi * tone.frequency / RATE;
        }
    }
    QByteArray header;
    QDataStream head(&header, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    head.writeRawData("RIFF", 4);
    head << quint32(36 + samples.size());
    head.writeRawData("WAVEfmt ", 8);
    head << quint32(16) << quint16(1) << quint16(1) << quint32(RATE) << quint32(RATE * 2)
         << quint16(2) << quint16(16);
    head.writeRawData("data", 4);
    head << quint32(samples.size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header + samples);
}

// Encodes a WAV file with a GStreamer pipeline whose "{wav}" and "{out}" are filled in.
void encode(const QString& description, const QString& wav, const QString& out) {
    const QString text = QString(description).replace(u"{wav}"_s, wav).replace(u"{out}"_s, out);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(text.toUtf8().constData(), &error);
    QVERIFY2(pipeline != nullptr && error == nullptr, error ? error->message : "no pipeline");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool finished = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY2(finished, qPrintable(text));
}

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

// Of the given frequencies, the one nearest to what each 20 ms window holds (-1 when quiet).
QList<int> classify(const std::vector<float>& samples, const QList<double>& frequencies) {
    QList<int> classes;
    for (size_t first = 0; first + 2 * WINDOW <= samples.size(); first += WINDOW) {
        const double heard = window_level(samples, first) < LOUD
                                 ? 0.0
                                 : frequency(samples, first, first + 2 * WINDOW);
        int best = -1;
        for (int k = 0; k < frequencies.size() && heard > 0.0; ++k) {
            if (best < 0 ||
                std::abs(heard - frequencies[k]) < std::abs(heard - frequencies[best])) {
                best = k;
            }
        }
        classes.append(best);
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
        gst_init(nullptr, nullptr);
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
        write_wav(path, {{0, 300}, {440, 2000}, {0, 300}});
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

    void loop_returns_to_a_data() {
        QTest::addColumn<int>("percent");
        QTest::addRow("full tempo") << 100;
        QTest::addRow("half tempo") << 50;
    }

    // Loop from 1 s to 2 s of a file whose second heard after B would be 880 Hz: every pass
    // begins with A's 660 Hz mark, one loop length after the last.
    void loop_returns_to_a() {
        QFETCH(int, percent);
        const QString path = m_folder.filePath(u"schleife.wav"_s);
        write_wav(path, {{330, 1000}, {660, 100}, {440, 900}, {880, 1000}});
        MediaPlayerDialog player(std::nullopt, u"schleife.wav"_s, u"Schleife"_s, nullptr, path);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->duration() > 0, 10'000);
        player.tempo_box()->setCurrentIndex(player.tempo_box()->findData(percent));

        player.playback()->set_position(1000);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(1000), 5000);
        QTest::mouseClick(player.loop_start_button(), Qt::LeftButton);
        player.playback()->set_position(2000);
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(2000), 5000);
        QTest::mouseClick(player.loop_end_button(), Qt::LeftButton);
        QCOMPARE(player.loop_start().value_or(-1), qint64(1000));
        QCOMPARE(player.loop_end().value_or(-1), qint64(2000));
        QTRY_COMPARE_WITH_TIMEOUT(player.playback()->position(), qint64(1000), 5000);

        const int period = 1000 * 100 / percent;
        const qint64 start = m_server.frames();
        player.toggle_playback();
        QTest::qWait(period * 7 / 2);
        player.stop();
        const std::vector<float> heard = m_server.levels_since(start);

        const QList<int> classes = classify(heard, {330, 660, 440, 880});
        QList<int> marks; // windows where A's mark begins
        int after_b = 0;
        int before_a = 0;
        for (int w = 0; w < classes.size(); ++w) {
            after_b += classes[w] == 3 ? 1 : 0;
            before_a += classes[w] == 0 ? 1 : 0;
            const bool mark = classes[w] == 1;
            const bool was_mark = w > 0 && classes[w - 1] == 1;
            if (mark && !was_mark && (marks.isEmpty() || w - marks.last() > 20)) {
                marks.append(w);
            }
        }
        QVERIFY2(marks.size() >= 3, qPrintable(u"%1 passes heard"_s.arg(marks.size())));
        for (int k = 1; k < marks.size(); ++k) {
            const int spacing = (marks[k] - marks[k - 1]) * 10;
            QVERIFY2(std::abs(spacing - period) <= 50,
                     qPrintable(
                         u"pass %1 took %2 ms instead of %3 ms"_s.arg(k).arg(spacing).arg(period)));
        }
        // What lies behind B or before A is never heard (allowing a window at each seam).
        QVERIFY2(after_b <= marks.size() * 2, qPrintable(u"%1 windows after B"_s.arg(after_b)));
        QVERIFY2(before_a <= marks.size() * 2, qPrintable(u"%1 windows before A"_s.arg(before_a)));
    }

    // "Schleife aus" while the loop plays: playback goes on past B to the end of the file.
    void loop_off_plays_on() {
        const QString path = m_folder.filePath(u"schleife.wav"_s);
        write_wav(path, {{330, 1000}, {660, 100}, {440, 900}, {880, 1000}});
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

    void heard_from_start_to_end_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoder");
        QTest::addRow("MP3") << u"lied.mp3"_s
                             << u"filesrc location={wav} ! wavparse ! audioconvert ! lamemp3enc "
                                "! xingmux ! filesink location={out}"_s;
        QTest::addRow("MP4") << u"kurs.mp4"_s
                             << u"avmux_mp4 name=mux ! filesink location={out} "
                                "filesrc location={wav} ! wavparse ! audioconvert ! avenc_aac "
                                "! aacparse ! mux. "
                                "videotestsrc num-buffers=60 ! video/x-raw,width=160,height=120,"
                                "framerate=25/1 ! videoconvert ! avenc_mpeg4 ! mux."_s;
    }

    // A 2.4 s recording that opens with 660 Hz and closes with 880 Hz is heard whole: both ends
    // fully, and no silence between. (Under heavy load Qt's player may skip a few tens of
    // milliseconds to keep in time, which the length allows for.)
    void heard_from_start_to_end() {
        QFETCH(QString, name);
        QFETCH(QString, encoder);
        const QString wav = m_folder.filePath(u"quelle.wav"_s);
        write_wav(wav, {{660, 200}, {440, 2000}, {880, 200}});
        const QString path = m_folder.filePath(name);
        encode(encoder, wav, path);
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
        QVERIFY2(windows_of(0) >= 170, qPrintable(u"%1 ms of the opening"_s.arg(windows_of(0))));
        QVERIFY2(windows_of(2) >= 170, qPrintable(u"%1 ms of the closing"_s.arg(windows_of(2))));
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
