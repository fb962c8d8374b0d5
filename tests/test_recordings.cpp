// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings against the metronome kept with their piece: embedded or linked, under their name,
// and offered again after a run that ended while one was being made.
#include "app/common/prompts.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "app/practice/recording_piece_dialog.h"
#include "app/practice/recordings.h"
#include "app/practice/suggestion_card.h"
#include "audio/recording_file.h"
#include "core/media.h"
#include "core/repository.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Checks how recordings get from the recordings folder into the store, each test working on a
// freshly opened store with one piece in it. The simpler tests hand `recordings::keep` a callback
// that fills the file. The others leave a half-made recording behind with `leave_unfinished` and
// let `offer_unfinished` or the practice page take it over. Questions are answered by a script,
// and the modal piece chooser by a zero timer that has to be set before the call that opens it.
// Most checks then compare the store's attachments with what is left in the folder.
constexpr int RATE = 44100;
// Two bars of two beats at 120 BPM, and a note on each beat.
constexpr qint64 BEAT = RATE / 2;

// The start time is fixed because the expected file names are built from it: 14:05:30 at 120 BPM
// becomes "17.12.2026 14:05 – 120 BPM", without the seconds.
recording::RecordingInfo info_for(std::optional<qint64> song_id) {
    recording::RecordingInfo info;
    info.song_id = song_id;
    info.started = LocalDateTime{QDate(2026, 12, 17), QTime(14, 5, 30)};
    info.sample_rate = RATE;
    info.bpm = 120;
    info.rhythm = u"Zweivierteltakt"_s;
    return info;
}

// A writer left as a killed program leaves it: `beats` beats with a note on each.
void leave_unfinished(const QString& folder, std::optional<qint64> song_id, int beats) {
    // Nothing here finishes the recording. The writer simply goes out of scope, and the tests rely
    // on `list_unfinished` and `offer_unfinished` finding what it leaves in the folder.
    recording::RecordingWriter writer(folder, info_for(song_id));
    // One beat more than is played, since the first note comes one beat in. Four beats give 110250
    // frames with the last note at 88200; without the extra beat that note would be written past
    // the end of the vector.
    std::vector<qint16> samples(size_t(BEAT * (beats + 1)), 0);
    for (int beat = 0; beat < beats; ++beat) {
        // Even beats open a bar, so four beats make two whole bars, while a single beat opens one
        // that is never completed.
        writer.add_beat({.frame = BEAT * (beat + 1), .bar_start = beat % 2 == 0});
        for (qint64 i = 0; i < RATE / 20; ++i)
            samples[size_t(BEAT * (beat + 1) + i)] =
                qint16(12000 * std::sin(2 * M_PI * 440.0 * double(i) / RATE));
    }
    writer.write(samples);
}

// Searches nested children too and returns the first exact match, or null if there is none, so the
// caller has to check the result.
QPushButton* button_with_text(QWidget& parent, const QString& text) {
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// QtTest runs `init` and `cleanup` around every test and every data row, so no row sees the
// attachments or files of another.
class TestRecordings : public QObject {
    Q_OBJECT

    testing::StoreFixture m_fixture;
    // Set anew by `init`; 0 only until the first store is open.
    qint64 m_song = 0;

    // Asked of the store each time, as every test opens its own. It may only be called between
    // `init` and `cleanup`.
    QString folder() const { return recordings::folder_of(m_fixture.store()); }

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        m_fixture.open();
        m_song = m_fixture.store().add_song({.title = u"Steirischer Bua"_s,
                                             .status = u"Lerne ich"_s,
                                             .current_bpm = 100,
                                             .target_bpm = 120,
                                             .notes = {}});
        // The helpers write straight into this folder, so it has to exist before a test body
        // starts.
        QVERIFY(QDir().mkpath(folder()));
    }

    void cleanup() { m_fixture.close(); }

    void the_folder_lies_beside_the_database() {
        QCOMPARE(folder(),
                 QFileInfo(m_fixture.folder().database_path()).absolutePath() + u"/Aufnahmen"_s);
    }

    // One byte over the limit for FLAC files is the smallest size that has to be linked. The limit
    // is asked of `media`, so the row follows if it changes.
    void kept_with_the_piece_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("linked");
        QTest::addRow("embedded") << qint64(1000) << false;
        QTest::addRow("beyond the embedding limit")
            << media::size_limit(media::kind_for(u"a.flac"_s)) + 1 << true;
    }

    // The writing is stood in for by a file of the size in question.
    void kept_with_the_piece() {
        QFETCH(qint64, size);
        QFETCH(bool, linked);
        const qint64 id = recordings::keep(m_fixture.store(), m_song, folder(), info_for(m_song),
                                           [size](const QString& path) {
                                               // A failing check in here leaves only the lambda;
                                               // the test is marked as failed but goes on after
                                               // `keep`.
                                               QFile file(path);
                                               QVERIFY(file.open(QIODevice::WriteOnly));
                                               // Growing the empty file gives it the wanted size
                                               // without any audio being made; only the size
                                               // matters here.
                                               QVERIFY(file.resize(size));
                                           });
        const std::optional<Attachment> kept = m_fixture.store().attachment(id);
        QVERIFY(kept);
        QCOMPARE(kept->song_id, m_song);
        QCOMPARE(kept->filename, u"Aufnahme 17.12.2026 14:05 – 120 BPM.flac"_s);
        QCOMPARE(kept->is_linked(), linked);
        QCOMPARE(kept->byte_size, size);
        // A linked one stays in the folder; an embedded one leaves nothing there.
        const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed as well, so a leftover under a dotted name would also be
        // noticed.
        QCOMPARE(left.size(), linked ? 1 : 0);
        if (linked)
            QCOMPARE(kept->source_path, QDir(folder()).filePath(kept->filename));
    }

    // Both recordings carry the same start and tempo and so want the same name. They must be too
    // big to embed, because only a linked file stays in the folder and keeps the name taken.
    void a_second_recording_of_the_minute_gets_a_number() {
        const auto big = [](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(media::size_limit(media::kind_for(path)) + 1));
        };
        recordings::keep(m_fixture.store(), m_song, folder(), info_for(m_song), big);
        const qint64 second =
            recordings::keep(m_fixture.store(), m_song, folder(), info_for(m_song), big);
        // Looks at the path on disk, where the two files would otherwise collide.
        QCOMPARE(QFileInfo(m_fixture.store().attachment(second)->source_path).fileName(),
                 u"Aufnahme 17.12.2026 14:05 – 120 BPM (2).flac"_s);
    }

    // `questions` counts the prompts shown and `attached` the attachments afterwards. In the last
    // row the prepared answer stays unused, because one beat is less than the two-beat bar.
    void unfinished_ones_are_offered_data() {
        QTest::addColumn<int>("beats");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("attached");
        QTest::addRow("kept") << 4 << true << 1 << 1;
        QTest::addRow("thrown away") << 4 << false << 1 << 0;
        QTest::addRow("shorter than a bar, unasked") << 1 << true << 0 << 0;
    }

    void unfinished_ones_are_offered() {
        QFETCH(int, beats);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(int, attached);
        leave_unfinished(folder(), m_song, beats);
        // Declared outside the block so that the prompts it collected can still be read once the
        // scripted prompts are gone.
        prompts::Script script{.answers = {answer}, .paths = {}, .shown = {}};
        {
            const prompts::ScriptedPrompts scripted(script);
            recordings::offer_unfinished(nullptr, m_fixture.store());
        }
        QCOMPARE(script.shown.size(), questions);
        const QList<Attachment> kept = m_fixture.store().list_attachments(m_song);
        QCOMPARE(kept.size(), attached);
        // Holds for every row: a kept recording this short is embedded, and a refused or too short
        // one is removed.
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (attached) {
            // The beat grid came along into the database.
            const QString copy = m_fixture.folder().file(u"copy.flac"_s);
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // `read_grid` wants a path, so the stored bytes go into a file first. It is closed
            // before reading so that nothing stays in the write buffer.
            file.write(*m_fixture.store().attachment_content(kept.first().id));
            file.close();
            const std::optional<recording::RecordingInfo> grid = recording::read_grid(copy);
            QVERIFY(grid);
            QCOMPARE(grid->beats.size(), size_t(beats));
            QCOMPARE(grid->bpm, 120);
        }
    }

    // A finished recording goes to the piece whose tempo went into the metronome; without one
    // in view, to the piece the player names.
    void the_practice_page_keeps_a_finished_recording_data() {
        QTest::addColumn<bool>("tempo_taken");
        QTest::addRow("piece in view") << true;
        QTest::addRow("piece chosen") << false;
    }

    void the_practice_page_keeps_a_finished_recording() {
        QFETCH(bool, tempo_taken);
        // A second piece, so that the page and the chooser really have to pick the right one.
        m_fixture.store().add_song({.title = u"Zillertaler"_s,
                                    .status = u"Lerne ich"_s,
                                    .current_bpm = 90,
                                    .target_bpm = 110,
                                    .notes = {}});
        QSettings settings;
        PracticePage page(m_fixture.store(), settings);
        QVERIFY(page.refresh());
        // Must be listening before the recording is handed over, or the signal would be missed.
        QSignalSpy kept(&page, &PracticePage::recording_kept);
        std::optional<qint64> in_view;
        if (tempo_taken) {
            // The first suggestion's row.
            QPushButton* take =
                button_with_text(*page.suggestion_card(), SuggestionCard::TEMPO_BUTTON_TEXT);
            QVERIFY(take);
            take->click();
            // Which piece is suggested first is left open; the test takes the one in view as the
            // expected owner.
            in_view = page.suggestion_card()->piece_in_view();
            QVERIFY(in_view);
        } else {
            QVERIFY(!page.suggestion_card()->piece_in_view());
            // The chooser is modal and holds up the emission below until it is closed. The timer
            // is therefore queued beforehand and fires inside the dialog's own event loop.
            QTimer::singleShot(0, this, [this] {
                auto* chooser =
                    qobject_cast<RecordingPieceDialog*>(QApplication::activeModalWidget());
                QVERIFY(chooser);
                chooser->piece_chooser()->setCurrentIndex(
                    chooser->piece_chooser()->findData(m_song));
                chooser->save_button()->click();
            });
        }
        // Serves as a template: its frame count and beats are read back and carried over to a
        // writer that the page can take. It has to be listed before that second writer exists, so
        // that `front` can only mean this one.
        leave_unfinished(folder(), in_view, 4);
        const recording::UnfinishedRecording left = recording::list_unfinished(folder()).front();
        auto writer = std::make_shared<recording::RecordingWriter>(folder(), left.info);
        std::vector<qint16> samples(size_t(left.frames), 0);
        writer->write(samples);
        for (const rhythm::GridPoint& beat : left.info.beats)
            writer->add_beat(beat);
        // Removes the template, otherwise it would still lie in the folder when the last check
        // expects it to be empty.
        recording::discard(left);
        // The checks follow at once, so the page must have stored the recording, chooser included,
        // by the time the emission returns.
        Q_EMIT page.metronome_card()->recording_finished(writer);

        const qint64 owner = in_view.value_or(m_song);
        const QList<Attachment> attached = m_fixture.store().list_attachments(owner);
        QCOMPARE(attached.size(), 1);
        QCOMPARE(attached.first().filename, u"Aufnahme 17.12.2026 14:05 – 120 BPM.flac"_s);
        QCOMPARE(kept.size(), 1);
        // The signal carries the id of the new attachment, not that of the piece.
        QCOMPARE(kept.first().first().toLongLong(), attached.first().id);
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The piece it was begun for is gone: the player names another one.
    void an_unfinished_one_of_a_deleted_piece_asks_for_its_piece() {
        const qint64 other = m_fixture.store().add_song({.title = u"Zillertaler"_s,
                                                         .status = u"Lerne ich"_s,
                                                         .current_bpm = 90,
                                                         .target_bpm = 110,
                                                         .notes = {}});
        leave_unfinished(folder(), m_song, 4);
        // Deleted only after the recording was begun, so the recording still names an id that the
        // store no longer knows.
        m_fixture.store().delete_song(m_song);
        QTimer::singleShot(0, this, [other] {
            auto* chooser = qobject_cast<RecordingPieceDialog*>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            // Nothing has been selected here: the one remaining piece is already chosen when the
            // dialog opens.
            QCOMPARE(chooser->chosen_song_id(), std::optional(other));
            chooser->accept();
        });
        // The script covers only the question whether to keep it; the choice of piece goes through
        // the real dialog.
        prompts::Script script{.answers = {true}, .paths = {}, .shown = {}};
        {
            const prompts::ScriptedPrompts scripted(script);
            recordings::offer_unfinished(nullptr, m_fixture.store());
        }
        QCOMPARE(m_fixture.store().list_attachments(other).size(), 1);
    }
};

// Brings up a full QApplication, which the page and the dialogs need.
QTEST_MAIN(TestRecordings)
#include "test_recordings.moc"
