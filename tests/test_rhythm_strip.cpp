// SPDX-License-Identifier: GPL-3.0-or-later
// The "Rhythmus" strip under the player: shown for recordings that carry their beat grid, its
// marks on beats or half beats, the line that sums them up, and playing from a beat before a
// mark by mouse and keys.
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "app/attachments/rhythm_strip.h"
#include "audio/recording_file.h"
#include "look/theme.h"
#include "test_support.h"
#include "tone_files.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>
#include <sndfile.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using media_player::RhythmStrip;
using rhythm::Closeness;
using rhythm::Resolution;

namespace {

// A round rate for the sums below: 10 ms are exactly 441 frames, so offsets given in whole tens of
// milliseconds turn into frames and back without a remainder.
constexpr int RATE = 44100;
// 120 BPM: ten beats from half a second on, in bars of four.
constexpr qint64 BEAT = RATE / 2;
// Also sets the length of the recording: clicks() ends at beat_frame(10), which is 242550 frames
// or 5.5 seconds.
constexpr int BEATS = 10;

// Where each click of the recording lies: on a beat, off it by the milliseconds. The fifth lies
// just behind a half beat.
struct Played {
    // Counted from 0, so beat 0 lies half a second into the recording.
    int beat;
    // Negative is early, positive is late.
    int offset_ms;
};
// Has to stay in order of time, because the tests compare entry i with mark i of the strip.
// Entries also need more than 100 ms between them, the length of one tone, and the last tone must
// end before beat 10. Beats 0 and 6 carry no note, so not every beat has a mark.
const QList<Played> PLAYED = {{1, 0}, {2, 30}, {3, -60}, {4, 10}, {5, 260}, {7, -30}};

// The silence before beat 0 is as long as one beat, which is why BEAT serves both as lead-in and
// as step: beat 3 lies at 22050 + 3 * 22050 = 88200 frames, two seconds in.
qint64 beat_frame(int beat) {
    return BEAT + beat * BEAT;
}

// The note 60 ms before beat 3 begins at 88200 - 60 * 44100 / 1000 = 85554 frames. The product is
// formed in 64 bits before the division, so nothing is cut off early.
qint64 played_frame(const Played& played) {
    return beat_frame(played.beat) + qint64(played.offset_ms) * RATE / 1000;
}

// The grid holds the beats alone and knows nothing of the notes; those the strip has to find in
// the sound itself.
recording::RecordingInfo grid() {
    recording::RecordingInfo info;
    info.sample_rate = RATE;
    info.bpm = 120;
    info.rhythm = u"Viervierteltakt"_s;
    for (int i = 0; i < BEATS; ++i) {
        // Beats 0, 4 and 8 open a bar.
        info.beats.push_back({beat_frame(i), i % 4 == 0});
    }
    return info;
}

// Struck tones rising sharply out of silence, so that each is found at its very first frame.
std::vector<qint16> clicks() {
    // Everything starts as silence, and the tones are written over it, not mixed in.
    std::vector<qint16> samples(size_t(beat_frame(BEATS)), 0);
    for (const Played& played : PLAYED) {
        const qint64 at = played_frame(played);
        for (qint64 n = 0; n < RATE / 10; ++n) {
            // The cosine starts at its peak, so the very first frame already has the full 12000.
            // The decay leaves less than 10 of that after 4410 frames, so the end of a tone makes
            // no second sharp edge that could pass for a note.
            samples[size_t(at + n)] =
                qint16(12000 * std::exp(-double(n) / 600) *
                       std::cos(2 * std::numbers::pi * 1500 * double(n) / RATE));
        }
    }
    return samples;
}

// Gives empty bytes when the file can't be opened; callers have to check for that.
QByteArray content_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The macro specialises a Qt template, so it stands at global scope with full names. Both enums
// are column types in marks_on_the_grid_data().
Q_DECLARE_METATYPE(taktstube::rhythm::Resolution)
Q_DECLARE_METATYPE(taktstube::rhythm::Closeness)

class TestRhythmStrip : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Written once in initTestCase() and only read after that, so all rows can share it.
    QString m_recording;

    // A player of the clicks; its strip finds their notes on a thread.
    std::unique_ptr<MediaPlayerDialog> clicks_player() {
        // Passes no content but the path of the recording, unlike
        // strip_only_for_recordings_with_a_grid(), which hands over the bytes.
        return std::make_unique<MediaPlayerDialog>(std::nullopt, u"Aufnahme.flac"_s, u"Landler"_s,
                                                   nullptr, m_recording);
    }

private Q_SLOTS:
    void initTestCase() {
        // Comes first because init() wipes QSettings before each row, and that must not reach the
        // user's own settings.
        testing::use_private_settings();
        QVERIFY(m_folder.isValid());
        m_recording = m_folder.filePath(u"Aufnahme 17.12.2026 10:15 – 120 BPM.flac"_s);
        recording::write_flac(m_recording, clicks(), grid());
    }

    // The chosen grid outlives a player, as marks_on_the_grid() checks, so without this one row's
    // choice would carry over into the next.
    void init() { QSettings().clear(); }

    // Runs after failed tests too. The palette is shared by the whole program and has to be put
    // back. Players made by the tests belong to local variables and are gone by now, so the loop
    // only meets others that are still open.
    void cleanup() {
        theme::use_palette(theme::DEFAULT_PALETTE);
        for (MediaPlayerDialog* player : attachments::open_players()) {
            delete player;
        }
    }

    void strip_only_for_recordings_with_a_grid_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::addRow("embedded recording") << u"Aufnahme.flac"_s << u"grid"_s << true;
        QTest::addRow("FLAC without a grid") << u"Fremd.flac"_s << u"plain flac"_s << false;
        QTest::addRow("WAV") << u"Fremd.wav"_s << u"wav"_s << false;
        QTest::addRow("video, even with a grid") << u"Aufnahme.mp4"_s << u"grid"_s << false;
    }
    void strip_only_for_recordings_with_a_grid() {
        QFETCH(QString, filename);
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        // The bytes of the real recording serve both "grid" rows. The mp4 row therefore differs
        // from the first in its file name alone, and the name has to be enough to leave the strip
        // out.
        QByteArray content = content_of(m_recording);
        if (kind == u"plain flac"_s) {
            const QString path = m_folder.filePath(filename);
            // Mono, so one sample is one frame in the write below. The sound is the same as in the
            // recording; only the grid is absent.
            SF_INFO format{0, RATE, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, 0};
            SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &format);
            QVERIFY(file);
            const std::vector<qint16> samples = clicks();
            sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
            sf_close(file);
            content = content_of(path);
        } else if (kind == u"wav"_s) {
            const QString path = m_folder.filePath(filename);
            QVERIFY(!testing::write_tones(path, {{440, 300}}));
            content = content_of(path);
        }
        // Without this a file that couldn't be read would also yield no strip, and the rows
        // expecting none would pass for the wrong reason.
        QVERIFY(!content.isEmpty());

        MediaPlayerDialog player(content, filename, u"Landler"_s);

        QCOMPARE(player.rhythm_strip() != nullptr, shown);
        if (!shown) {
            return;
        }
        RhythmStrip* strip = player.rhythm_strip();
        QCOMPARE(strip->title(), u"Rhythmus"_s);
        QCOMPARE(strip->graph()->accessibleName(), u"Rhythmus"_s);
        // The notes are looked for on a thread: the window is there before they are found.
        QVERIFY(!strip->is_analysed());
        QCOMPARE(strip->graph()->accessibleDescription(), u"Rhythmus wird ermittelt …"_s);
        // Keeps the event loop running while it waits, for at most ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(strip->is_analysed(), 10'000);
        QVERIFY(strip->is_readable());
        QCOMPARE(strip->marks().size(), size_t(PLAYED.size()));
    }

    // The mean is signed: -290 / 6 gives 48 ms early on beats, -40 / 6 gives 7 ms early on half
    // beats. The spread divides by all six notes, not by five, which would give 99 instead of 90.
    // The share counts offsets of at most 20 ms: two of six on beats, three of six on half beats.
    void marks_on_the_grid_data() {
        QTest::addColumn<Resolution>("resolution");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QList<Closeness>>("closeness");
        QTest::addColumn<QString>("summary");
        // The note 260 ms behind beat 5 lies 240 ms before beat 6, but 10 ms behind the half
        // beat.
        QTest::addRow("beats") << Resolution::Beats << QList<int>{0, 30, -60, 10, -240, -30}
                               << QList<Closeness>{Closeness::Close, Closeness::Near,
                                                   Closeness::Far,   Closeness::Close,
                                                   Closeness::Far,   Closeness::Near}
                               << u"6 Töne · im Mittel 48 ms zu früh · Streuung ±90 ms · 33 % "
                                  u"innerhalb ±20 ms"_s;
        QTest::addRow("half beats")
            << Resolution::HalfBeats << QList<int>{0, 30, -60, 10, 10, -30}
            << QList<Closeness>{Closeness::Close, Closeness::Near,  Closeness::Far,
                                Closeness::Close, Closeness::Close, Closeness::Near}
            << u"6 Töne · im Mittel 7 ms zu früh · Streuung ±30 ms · 50 % innerhalb ±20 ms"_s;
    }
    void marks_on_the_grid() {
        QFETCH(Resolution, resolution);
        QFETCH(QList<int>, offsets);
        QFETCH(QList<Closeness>, closeness);
        QFETCH(QString, summary);
        const auto player = clicks_player();
        RhythmStrip* strip = player->rhythm_strip();
        QVERIFY(strip);
        QTRY_VERIFY_WITH_TIMEOUT(strip->is_analysed(), 10'000);
        QComboBox* box = strip->grid_box();
        QCOMPARE(box->itemText(0), u"Schläge"_s);
        QCOMPARE(box->itemText(1), u"Halbe Schläge"_s);

        // Entry 0 is beats and entry 1 half beats, as the two texts just checked say.
        box->setCurrentIndex(resolution == Resolution::Beats ? 0 : 1);

        QCOMPARE(strip->resolution(), resolution);
        QCOMPARE(strip->marks().size(), size_t(offsets.size()));
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            const rhythm::PlacedOnset& mark = strip->marks()[size_t(i)];
            // The frame is where the note was found and doesn't depend on the grid; only the
            // offset and the closeness change with the resolution.
            QCOMPARE(mark.frame, played_frame(PLAYED[i]));
            QCOMPARE(mark.offset_ms, double(offsets[i]));
            QCOMPARE(mark.closeness, closeness[i]);
        }
        QCOMPARE(strip->summary_label()->text(), summary);
        // With no mark selected the graph describes itself by the summary; once one is selected,
        // the description is about that note.
        QCOMPARE(strip->graph()->accessibleDescription(), summary);
        // The next recording opens on the grid chosen last.
        const auto next = clicks_player();
        QCOMPARE(next->rhythm_strip()->resolution(), resolution);
        QCOMPARE(next->rhythm_strip()->grid_box()->currentIndex(), box->currentIndex());
    }

    void mark_plays_from_a_beat_before_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("description");
        QTest::addColumn<qint64>("from");
        // 60 ms before beat 3: the beat before it is that from beat 2 to 3.
        const qint64 early = (played_frame(PLAYED[2]) - BEAT) * 1000 / RATE;
        QTest::addRow("click") << u"click"_s << 2 << u"Ton 3 von 6: 60 ms zu früh"_s << early;
        QTest::addRow("Enter") << u"enter"_s << 2 << u"Ton 3 von 6: 60 ms zu früh"_s << early;
        QTest::addRow("space bar, first note on time")
            << u"space"_s << 0 << u"Ton 1 von 6: pünktlich"_s << qint64(500);
        QTest::addRow("click, a late note") << u"click"_s << 3 << u"Ton 4 von 6: 10 ms zu spät"_s
                                            << (played_frame(PLAYED[3]) - BEAT) * 1000 / RATE;
    }
    void mark_plays_from_a_beat_before() {
        QFETCH(QString, how);
        QFETCH(int, mark);
        QFETCH(QString, description);
        QFETCH(qint64, from);
        const auto player = clicks_player();
        player->show();
        // Keyboard focus needs an active window, not merely a visible one; hasFocus() below would
        // fail otherwise.
        QVERIFY(QTest::qWaitForWindowActive(player.get()));
        RhythmStrip* strip = player->rhythm_strip();
        QVERIFY(strip);
        QTRY_VERIFY_WITH_TIMEOUT(strip->is_analysed(), 10'000);
        media_player::RhythmGraph* graph = strip->graph();
        QSignalSpy asked(strip, &RhythmStrip::play_from);

        if (how == u"click"_s) {
            // A single click both selects the mark and plays, so nothing is selected beforehand.
            QTest::mouseClick(graph, Qt::LeftButton, {}, graph->mark_point(mark));
        } else {
            graph->setFocus();
            QVERIFY(graph->hasFocus());
            // The arrows choose notes here; the window's own arrows would seek by 5 seconds.
            QTest::keyClick(graph, Qt::Key_End);
            QTest::keyClick(graph, Qt::Key_Left);
            // End goes to the last of six marks, index 5, and Left to index 4. With nothing
            // selected, -1 makes the comparison fail.
            QCOMPARE(strip->selected_mark().value_or(-1), int(PLAYED.size()) - 2);
            QTest::keyClick(graph, Qt::Key_Home);
            for (int i = 0; i < mark; ++i) {
                QTest::keyClick(graph, Qt::Key_Right);
            }
            // Moving through the marks must neither seek nor ask for playback; that is left to
            // Enter and the space bar.
            QCOMPARE(player->playback()->position(), qint64(0));
            QCOMPARE(asked.size(), 0);
            QTest::keyClick(graph, how == u"enter"_s ? Qt::Key_Return : Qt::Key_Space);
        }

        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toLongLong(), from);
        QCOMPARE(player->playback()->position(), from);
        QCOMPARE(strip->selected_mark().value_or(-1), mark);
        QCOMPARE(graph->accessibleDescription(), description);
        player->stop();
    }

    // Each mark in its colour of closeness, in every appearance.
    void marks_take_the_appearance_colours_data() {
        QTest::addColumn<QString>("palette");
        for (const theme::Palette* palette : theme::PALETTES) {
            // newRow() takes the name as it is, whereas addRow() would read it as a format string.
            QTest::newRow(qPrintable(palette->name)) << palette->name;
        }
    }
    void marks_take_the_appearance_colours() {
        QFETCH(QString, palette);
        // Set before the player is built, so that the strip is drawn with these colours from the
        // start.
        const theme::Palette& colours = theme::use_palette(palette);
        const auto player = clicks_player();
        player->show();
        QVERIFY(QTest::qWaitForWindowExposed(player.get()));
        RhythmStrip* strip = player->rhythm_strip();
        QVERIFY(strip);
        QTRY_VERIFY_WITH_TIMEOUT(strip->is_analysed(), 10'000);
        const QImage drawn = strip->graph()->grab().toImage();
        QCOMPARE(strip->marks().size(), size_t(PLAYED.size()));
        for (size_t i = 0; i < strip->marks().size(); ++i) {
            const Closeness closeness = strip->marks()[i].closeness;
            const QColor expected = closeness == Closeness::Close  ? colours.RHYTHM_CLOSE
                                    : closeness == Closeness::Near ? colours.RHYTHM_NEAR
                                                                   : colours.RHYTHM_FAR;
            // The same point that the click test aims at. It has to lie inside the mark's own
            // colour, and the lookup takes one image pixel per widget unit.
            const QPoint at = strip->graph()->mark_point(int(i));
            // name() compares red, green and blue and leaves out the alpha value.
            QCOMPARE(drawn.pixelColor(at).name(), expected.name());
        }
    }
};

// Widgets are shown and grabbed here, so a full application object is needed.
QTEST_MAIN(TestRhythmStrip)
#include "test_rhythm_strip.moc"
