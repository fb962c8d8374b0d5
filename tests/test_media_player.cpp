// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/loop_slider.h"
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "audio/playback.h"
#include "core/media.h"
#include "test_support.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoWidget>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Writes a test file and checks that every byte went out. The check macros return from this
// function only, so after a failure the calling test still runs on.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// Drives the media player dialog through its buttons, keys and public handlers and reads the
// result from its labels, sliders and playback object. Most tests hand over a single byte that is
// no sound, so playback never becomes ready and positions are the ones the test has set. Others
// use a block of undecodable bytes, whose error shows that playback was started. Each dialog also
// enters the shared list of open players, which has to be empty again between tests; cleanup()
// sees to that.
class TestMediaPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so no dialog is built before the settings are switched.
    void initTestCase() { testing::use_private_settings(); }

    // Qt Test calls this after every test and every data row, also after a failed check. Dialogs
    // on the heap that a test left open would otherwise stay in the list and upset the next test
    // that compares it.
    void cleanup() {
        for (MediaPlayerDialog* player : attachments::open_players()) {
            delete player;
        }
    }

    void format_clock_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // Below an hour the minutes have two digits. From an hour on, the hours come first without
        // padding: 3,725,000 ms is 3600 + 120 + 5 seconds, hence 1:02:05.
        QTest::addRow("zero") << qint64(0) << u"00:00"_s;
        // Milliseconds are cut, not rounded, so 59,999 stays at 00:59.
        QTest::addRow("just below a minute") << qint64(59'999) << u"00:59"_s;
        QTest::addRow("minute and second") << qint64(61'000) << u"01:01"_s;
        QTest::addRow("minutes") << qint64(187'500) << u"03:07"_s;
        QTest::addRow("just below an hour") << qint64(3'599'999) << u"59:59"_s;
        QTest::addRow("hour") << qint64(3'725'000) << u"1:02:05"_s;
        QTest::addRow("many hours") << qint64(36'000'000) << u"10:00:00"_s;
        // A negative time counts as zero.
        QTest::addRow("negative") << qint64(-5) << u"00:00"_s;
    }

    void format_clock() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(media_player::_format_clock(milliseconds), text);
    }

    void format_mark_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // Unlike the clock, a mark does not pad its minutes and adds tenths after a decimal comma.
        QTest::addRow("zero") << qint64(0) << u"0:00,0"_s;
        QTest::addRow("tenths cut, not rounded") << qint64(12'399) << u"0:12,3"_s;
        // 187,500 ms is 3 minutes, 7 seconds and 5 tenths.
        QTest::addRow("minutes") << qint64(187'500) << u"3:07,5"_s;
        QTest::addRow("just below an hour") << qint64(3'599'999) << u"59:59,9"_s;
        QTest::addRow("hour") << qint64(3'725'400) << u"1:02:05,4"_s;
        QTest::addRow("negative") << qint64(-5) << u"0:00,0"_s;
    }

    void format_mark() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(media_player::format_mark(milliseconds), text);
    }

    void embedded_recording() {
        // Three full megabytes, so that the file label below reads exactly 3,0 MB.
        const QByteArray bytes(3 * int(media::MEGABYTE), 'a');
        // The dialog deletes itself after closing; the QPointer then turns null, which the last
        // check waits for.
        QPointer<MediaPlayerDialog> player =
            new MediaPlayerDialog(bytes, u"aufnahme.mp3"_s, u"Landler in G"_s);

        QCOMPARE(player->windowTitle(), u"🎵 Landler in G"_s);
        QCOMPARE(player->parentWidget(), nullptr);
        QVERIFY(!player->isModal());
        QVERIFY(player->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(player->title_label()->text(), u"Landler in G"_s);
        QCOMPARE(player->title_label()->objectName(), u"cardTitle"_s);
        QCOMPARE(player->file_label()->text(), u"aufnahme.mp3 · 3,0 MB"_s);
        QCOMPARE(player->file_label()->objectName(), u"pageHint"_s);
        QCOMPARE(player->time_label()->text(), u"00:00 / 00:00"_s);
        QCOMPARE(player->play_button()->text(), u"▶ Abspielen"_s);
        QVERIFY(player->play_button()->isEnabled());
        QCOMPARE(player->stop_button()->text(), u"■ Stopp"_s);
        QCOMPARE(player->volume_slider()->value(), 80);
        QCOMPARE(player->volume_slider()->maximum(), 100);
        // The slider's 80 of 100 reaches playback as a fraction.
        QCOMPARE(player->playback()->volume(), 0.8F);
        // The slider has no range until a duration is reported.
        QCOMPARE(player->position_slider()->maximum(), 0);
        QVERIFY(player->video_widget() == nullptr);
        // isHidden() asks for the label's own state. isVisible() would be false for every child
        // here, as the dialog has not been shown yet.
        QVERIFY(player->error_label()->isHidden());
        QCOMPARE(attachments::open_players(), QList<MediaPlayerDialog*>{player});

        // Taken as a separate object, because its directory is still needed once the dialog has
        // closed.
        const media::TemporaryMedia copy = *player->temporary();
        QCOMPARE(player->media_path(), copy.path());
        QCOMPARE(QFileInfo(copy.path()).fileName(), u"aufnahme.mp3"_s);
        QCOMPARE(QFileInfo(copy.path()).size(), bytes.size());

        player->show();
        QVERIFY(player->close());
        // The copy and the list entry are gone as soon as close() returns. The dialog object
        // itself goes later, through the event loop, so only that check waits.
        QVERIFY(!QFileInfo::exists(copy.directory()));
        QVERIFY(attachments::open_players().isEmpty());
        QTRY_VERIFY(player.isNull());
    }

    void linked_video() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"kurs.mp4"_s);
        write_file(path, QByteArray(2048, 'v'));
        // No bytes but a path: the dialog plays the linked file where it lies and makes no
        // temporary copy.
        auto* player = new MediaPlayerDialog(std::nullopt, u"kurs.mp4"_s, u"Kurs"_s, nullptr, path);

        QCOMPARE(player->windowTitle(), u"🎬 Kurs"_s);
        QCOMPARE(player->file_label()->text(), u"Verknüpft: "_s + path + u" · 2 KB"_s);
        // Only a video gets a picture area; the recording above has none.
        QVERIFY(player->video_widget() != nullptr);
        QVERIFY(player->video_widget()->minimumHeight() >= 360);
        QCOMPARE(player->audio_output()->volume(), 0.8F);
        QVERIFY(!player->temporary().has_value());
        QCOMPARE(player->media_path(), path);

        player->accept(); // "Schließen"
        QVERIFY(attachments::open_players().isEmpty());
        // From here on the dialog is not touched, as it may already be deleted. A linked file
        // belongs to the user and must survive closing with its size unchanged.
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 2048);
    }

    void missing_linked_file() {
        // Nothing creates this subfolder, so the path leads nowhere.
        const QString path = QDir::temp().filePath(u"taktstube-gibt-es-nicht/weg.mp3"_s);
        auto* player = new MediaPlayerDialog(std::nullopt, u"weg.mp3"_s, u"Weg"_s, nullptr, path);

        QVERIFY(!player->error_label()->isHidden());
        QCOMPARE(player->error_label()->text(),
                 u"Diese Datei lässt sich nicht abspielen.\nMeldung: Die Datei liegt nicht mehr "
                 u"unter %1"_s.arg(path));
        QCOMPARE(player->error_label()->objectName(), u"errorLabel"_s);
        QVERIFY(!player->play_button()->isEnabled());
        // The missing file counts as zero bytes, which the size text shows as 1 KB.
        QCOMPARE(player->file_label()->text(), u"Verknüpft: "_s + path + u" · 1 KB"_s);
        // A player that cannot play still counts as open. This test leaves it to cleanup() to
        // delete it.
        QCOMPARE(attachments::open_players().size(), 1);
    }

    void reactions_to_the_player() {
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);

        // The handlers are called directly with the values the engine would report, so no sound
        // device is needed.
        player._duration_changed(10'000);
        QCOMPARE(player.position_slider()->maximum(), 10'000);
        player._position_changed(3'000);
        QCOMPARE(player.position_slider()->value(), 3'000);

        // Holding the slider keeps it where the user has it while playback moves on.
        player._start_scrubbing();
        player.position_slider()->setValue(7'000);
        player._position_changed(4'000);
        QCOMPARE(player.position_slider()->value(), 7'000);
        // The time label does not wait for the slider: it already shows the reported 4 seconds
        // while the handle stays at 7.
        QVERIFY(player.time_label()->text().startsWith(u"00:04 / "_s));
        player._finish_scrubbing();
        QVERIFY(!player.is_scrubbing());
        // Once the handle is released, the next reported position moves the slider again.
        player._position_changed(5'000);
        QCOMPARE(player.position_slider()->value(), 5'000);

        // Each half picks its own form, so a short position can stand before a duration with
        // hours.
        player._update_time_label(61'000, 3'725'000);
        QCOMPARE(player.time_label()->text(), u"01:01 / 1:02:05"_s);

        // A screen reader hears the button's word without the symbol.
        player._playback_state_changed(QMediaPlayer::PlayingState);
        QCOMPARE(player.play_button()->text(), u"❚❚ Pause"_s);
        QCOMPARE(player.play_button()->accessibleName(), u"Pause"_s);
        player._playback_state_changed(QMediaPlayer::PausedState);
        QCOMPARE(player.play_button()->text(), u"▶ Abspielen"_s);
        QCOMPARE(player.play_button()->accessibleName(), u"Abspielen"_s);
        QCOMPARE(player.play_button()->toolTip(), u"Abspielen (Leertaste)"_s);

        player.volume_slider()->setValue(25);
        QCOMPARE(player.playback()->volume(), 0.25F);

        player._report_error(QMediaPlayer::FormatError, u"Kein Decoder"_s);
        QVERIFY(!player.error_label()->isHidden());
        // After a playback error the button stays usable, so the user can try again; only the
        // missing linked file disables it.
        QVERIFY(player.play_button()->isEnabled());
    }

    // The engine's words are often English: the kind of failure picks the German sentence, and
    // the engine's text follows as a detail.
    void playback_errors_in_german_data() {
        QTest::addColumn<QMediaPlayer::Error>("error");
        QTest::addColumn<QString>("engine_text");
        QTest::addColumn<QString>("shown");
        // With an engine text, a second line "Meldung:" carries it; with an empty one, the German
        // sentence stands alone.
        QTest::addRow("unreadable")
            << QMediaPlayer::ResourceError << u"Internal data stream error."_s
            << u"Diese Datei lässt sich nicht abspielen.\nMeldung: Internal data stream error."_s;
        QTest::addRow("unknown format") << QMediaPlayer::FormatError << QString()
                                        << u"Dieses Format kann die Taktstube nicht abspielen."_s;
        QTest::addRow("network") << QMediaPlayer::NetworkError << u"Host not found"_s
                                 << u"Die Datei ist über das Netz nicht erreichbar.\nMeldung: "
                                    u"Host not found"_s;
        QTest::addRow("access denied")
            << QMediaPlayer::AccessDeniedError << QString()
            << u"Die Datei darf nicht gelesen werden – keine Berechtigung."_s;
    }

    void playback_errors_in_german() {
        QFETCH(QMediaPlayer::Error, error);
        QFETCH(QString, engine_text);
        QFETCH(QString, shown);
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        player._report_error(error, engine_text);
        QCOMPARE(player.error_label()->text(), shown);
        QVERIFY(!player.error_label()->isHidden());
    }

    void undecodable_file_reports_an_error() {
        MediaPlayerDialog player(QByteArray(4096, '\x7f'), u"kaputt.mp3"_s, u"Kaputt"_s);
        // Nobody presses a button here; this asks for playback as the button would, and the
        // failure arrives later through the event loop.
        player.toggle_playback();
        // The bytes fail already at type detection, so this needs no sound device; the wait is
        // bounded so that a back end that hangs fails the test instead of blocking it.
        QTRY_VERIFY_WITH_TIMEOUT(!player.error_label()->isHidden(), 10'000);
        // Only the beginning is compared, because the detail after it comes from the back end.
        QVERIFY(
            player.error_label()->text().startsWith(u"Diese Datei lässt sich nicht abspielen"_s));
        player.stop();
    }

    void cleanup_is_safe_twice() {
        MediaPlayerDialog player(QByteArray("x"), u"a.ogg"_s, u"A"_s);
        // Read before the cleanup, which empties temporary().
        const QString directory = player.temporary()->directory();
        player.cleanup();
        QVERIFY(!QFileInfo::exists(directory));
        QVERIFY(!player.temporary().has_value());
        QVERIFY(attachments::open_players().isEmpty());
        // The second call finds neither a copy nor a list entry and must change nothing.
        player.cleanup();
        QVERIFY(attachments::open_players().isEmpty());
    }

    void closing_one_of_two_players() {
        QPointer<MediaPlayerDialog> first =
            new MediaPlayerDialog(QByteArray("1"), u"eins.mp3"_s, u"Eins"_s);
        QPointer<MediaPlayerDialog> second =
            new MediaPlayerDialog(QByteArray("2"), u"zwei.mp3"_s, u"Zwei"_s);
        first->show();
        second->show();
        // The list keeps the order of opening. The extra parentheses are needed because the
        // preprocessor would split the braces at the comma into two macro arguments.
        QCOMPARE(attachments::open_players(), (QList<MediaPlayerDialog*>{first, second}));
        // Kept as text, since the second dialog cannot be asked any more once it is closed.
        const QString second_directory = second->temporary()->directory();

        first->close();
        QCOMPARE(attachments::open_players(), QList<MediaPlayerDialog*>{second});
        // Closing the first player must leave the other one's copy in place, as it may still be
        // playing.
        QVERIFY(QFileInfo::exists(second_directory));

        // The way the main window ends: close every open player.
        for (MediaPlayerDialog* player : attachments::open_players()) {
            player->close();
        }
        QVERIFY(attachments::open_players().isEmpty());
        QVERIFY(!QFileInfo::exists(second_directory));
        // Both dialogs are deleted by the event loop, so this waits instead of checking once.
        QTRY_VERIFY(first.isNull() && second.isNull());
    }

    // The loop buttons take the playback's position; before a file is ready (here: never, the
    // bytes are no sound) the position is the one last asked for.
    void loop_start_and_end_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("message");
        // A start of -1 means that A is never set.
        QTest::addRow("B without A") << qint64(-1) << qint64(2000) << u"Erst A setzen, dann B."_s;
        QTest::addRow("B before A") << qint64(3000) << qint64(2000) << u"B muss hinter A liegen."_s;
        // B at the same place as A is refused too, so a loop is never empty.
        QTest::addRow("B at A") << qint64(3000) << qint64(3000) << u"B muss hinter A liegen."_s;
        QTest::addRow("B after A") << qint64(3000) << qint64(5000) << QString();
    }

    void loop_start_and_end() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, message);
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        QCOMPARE(player.loop_start_button()->text(), u"A"_s);
        QCOMPARE(player.loop_end_button()->text(), u"B"_s);
        QCOMPARE(player.loop_off_button()->text(), u"Schleife aus"_s);
        QVERIFY(!player.loop_off_button()->isEnabled());

        // Setting A alone already enables "Schleife aus", although there is no loop yet.
        if (start >= 0) {
            player.playback()->set_position(start);
            QTest::mouseClick(player.loop_start_button(), Qt::LeftButton);
            // An unset mark reads as -1 here, which no real position equals, so a missing mark
            // fails the comparison.
            QCOMPARE(player.loop_start().value_or(-1), start);
            QVERIFY(player.loop_off_button()->isEnabled());
        }
        player.playback()->set_position(end);
        QTest::mouseClick(player.loop_end_button(), Qt::LeftButton);

        // The message is shown exactly when B was refused.
        QCOMPARE(player.loop_message_label()->isHidden(), message.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(player.loop_end().value_or(-1), end);
            QCOMPARE(player.loop_start_label()->text(), u"A: 0:03,0"_s);
            QCOMPARE(player.loop_end_label()->text(), u"B: 0:05,0"_s);
            // The slider keeps marks of its own for drawing, so they are checked beside the
            // dialog's.
            QCOMPARE(player.position_slider()->loop_start_mark().value_or(-1), start);
            QCOMPARE(player.position_slider()->loop_end_mark().value_or(-1), end);
            // Setting B where playback stands is reaching B: back to A.
            QCOMPARE(player.playback()->position(), start);
        } else {
            QCOMPARE(player.loop_message_label()->text(), message);
            QVERIFY(!player.loop_end().has_value());
            QCOMPARE(player.loop_end_label()->text(), u"B: –"_s);
            QVERIFY(!player.position_slider()->loop_end_mark().has_value());
            // A refused B leaves playback where it was and sets no mark, neither in the dialog nor
            // on the slider.
            QCOMPARE(player.playback()->position(), end);
        }
    }

    void loop_start_behind_end_and_loop_off() {
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        player.playback()->set_position(1000);
        player.set_loop_start();
        player.playback()->set_position(4000);
        player.set_loop_end();

        // Setting B has sent playback back to A at 1000, so the position must be moved to 4000
        // again. That is exactly B, which A may not reach, so A stays at 1000.
        player.playback()->set_position(4000);
        player.set_loop_start();
        QCOMPARE(player.loop_message_label()->text(), u"A muss vor B liegen."_s);
        QVERIFY(!player.loop_message_label()->isHidden());
        QCOMPARE(player.loop_start().value_or(-1), qint64(1000));
        // A may move within the loop.
        player.playback()->set_position(2500);
        player.set_loop_start();
        // A mark that is accepted also takes away the message of the refused one before.
        QVERIFY(player.loop_message_label()->isHidden());
        QCOMPARE(player.loop_start().value_or(-1), qint64(2500));

        QTest::mouseClick(player.loop_off_button(), Qt::LeftButton);
        QVERIFY(!player.loop_start().has_value());
        QVERIFY(!player.loop_end().has_value());
        // Switching the loop off clears the slider's marks as well, and then the button has
        // nothing left to do.
        QVERIFY(!player.position_slider()->loop_start_mark().has_value());
        QVERIFY(!player.loop_off_button()->isEnabled());
    }

    // The small buttons beside A and B and their keys, as a screen reader and a hand find them.
    void nudge_buttons() {
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        // In the same order as the key names below: both lists are read with one index.
        const QList<std::pair<QPushButton*, QString>> buttons = {
            {player.loop_start_earlier_button(), u"A 0,1 Sekunden früher"_s},
            {player.loop_start_later_button(), u"A 0,1 Sekunden später"_s},
            {player.loop_end_earlier_button(), u"B 0,1 Sekunden früher"_s},
            {player.loop_end_later_button(), u"B 0,1 Sekunden später"_s}};
        const QStringList keys = {u"Umschalt+Pfeil links"_s, u"Umschalt+Pfeil rechts"_s,
                                  u"Strg+Pfeil links"_s, u"Strg+Pfeil rechts"_s};
        for (int i = 0; i < buttons.size(); ++i) {
            const auto& [button, name] = buttons[i];
            QCOMPARE(button->accessibleName(), name);
            QVERIFY2(button->toolTip().endsWith(u"(%1)"_s.arg(keys[i])),
                     qPrintable(button->toolTip()));
            // Qt reads an ampersand in a button's text as the sign for a shortcut letter and does
            // not draw it.
            QVERIFY(!button->text().contains(u'&'));
            QCOMPARE(button->objectName(), u"secondaryButton"_s);
            // Without a mark there is nothing to move.
            QVERIFY(!button->isEnabled());
        }
        QCOMPARE(player.loop_start_label()->text(), u"A: –"_s);
        QCOMPARE(player.loop_end_label()->text(), u"B: –"_s);

        player.playback()->set_position(3000);
        player.set_loop_start();
        // Each pair depends on its own mark: with only A set, the buttons for B stay off.
        QVERIFY(player.loop_start_earlier_button()->isEnabled());
        QVERIFY(!player.loop_end_later_button()->isEnabled());
        player.playback()->set_position(5000);
        player.set_loop_end();
        QVERIFY(player.loop_end_later_button()->isEnabled());
    }

    // A and B move by a tenth of a second, by button or key, and stay in order and in the file.
    void nudging_the_loop_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("by_key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        // One step is 100 ms: 3000 becomes 2900, shown as 0:02,9.
        QTest::addRow("A earlier by button")
            << qint64(3000) << qint64(5000) << u"A"_s << -1 << false << u"A: 0:02,9"_s << QString();
        QTest::addRow("A later by key")
            << qint64(3000) << qint64(5000) << u"A"_s << 1 << true << u"A: 0:03,1"_s << QString();
        QTest::addRow("B earlier by key")
            << qint64(3000) << qint64(5000) << u"B"_s << -1 << true << u"B: 0:04,9"_s << QString();
        // Beyond a minute: 65,000 + 100 is 65,100, or 1:05,1.
        QTest::addRow("B later by button") << qint64(3000) << qint64(65'000) << u"B"_s << 1 << false
                                           << u"B: 1:05,1"_s << QString();
        // 50 - 100 would lie before the file, so A stops at 0. This is a clamp and not a refusal,
        // hence no message.
        QTest::addRow("A not before the start")
            << qint64(50) << qint64(5000) << u"A"_s << -1 << true << u"A: 0:00,0"_s << QString();
        // 4950 + 100 is 5050, behind B at 5000. The step is refused and A stays at 4950, which is
        // cut to 0:04,9.
        QTest::addRow("A not onto B") << qint64(4950) << qint64(5000) << u"A"_s << 1 << false
                                      << u"A: 0:04,9"_s << u"A muss vor B liegen."_s;
        // 3050 - 100 is 2950, before A. B stays at 3050, and the cut to tenths makes it look like
        // A's 3000.
        QTest::addRow("B not onto A") << qint64(3000) << qint64(3050) << u"B"_s << -1 << true
                                      << u"B: 0:03,0"_s << u"B muss hinter A liegen."_s;
    }

    void nudging_the_loop() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, mark);
        QFETCH(int, direction);
        QFETCH(bool, by_key);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        player.show();
        // Key shortcuts work only in the active window, so the test waits for that before it
        // presses anything.
        QVERIFY(QTest::qWaitForWindowActive(&player));
        player.playback()->set_position(start);
        player.set_loop_start();
        player.playback()->set_position(end);
        player.set_loop_end();

        const bool is_start = mark == u"A"_s;
        if (by_key) {
            // The arrow gives the direction and the modifier the mark: Shift moves A, Ctrl moves
            // B.
            QTest::keyClick(&player, direction < 0 ? Qt::Key_Left : Qt::Key_Right,
                            is_start ? Qt::ShiftModifier : Qt::ControlModifier);
        } else if (is_start) {
            QTest::mouseClick(direction < 0 ? player.loop_start_earlier_button()
                                            : player.loop_start_later_button(),
                              Qt::LeftButton);
        } else {
            QTest::mouseClick(direction < 0 ? player.loop_end_earlier_button()
                                            : player.loop_end_later_button(),
                              Qt::LeftButton);
        }

        QCOMPARE((is_start ? player.loop_start_label() : player.loop_end_label())->text(), shown);
        QCOMPARE(player.loop_message_label()->isHidden(), message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(player.loop_message_label()->text(), message);
        }
        // Compared as optionals after accepted and refused steps alike: the slider must never show
        // another loop than the dialog holds.
        QCOMPARE(player.position_slider()->loop_start_mark(), player.loop_start());
        QCOMPARE(player.position_slider()->loop_end_mark(), player.loop_end());
    }

    // The window's keys, pressed where the focus is. Playback stands at 0:20 with A at 0:10; a
    // focused control keeps the keys it uses itself.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus"); // the position slider unless "volume" or "A"
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("loop_start"); // -1: none
        QTest::addColumn<qint64>("loop_end");   // -1: none
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("plays");
        // Keys and modifiers travel as plain int columns and are turned back into Qt's types when
        // the key is pressed.
        const int none = Qt::NoModifier;
        // A position of -1 is not compared, because this key starts playback. That it did is seen
        // from the new error.
        QTest::addRow("Space plays") << int(Qt::Key_Space) << none << QString() << qint64(-1)
                                     << qint64(10'000) << qint64(-1) << 80 << true;
        // The focused button uses Space itself: it sets A to the current 20,000, and playback must
        // not start.
        QTest::addRow("Space on a button presses it")
            << int(Qt::Key_Space) << none << u"A"_s << qint64(20'000) << qint64(20'000)
            << qint64(-1) << 80 << false;
        // From 20,000 the arrow goes 5000 ms on, to 25,000.
        QTest::addRow("right: 5 s on") << int(Qt::Key_Right) << none << QString() << qint64(25'000)
                                       << qint64(10'000) << qint64(-1) << 80 << false;
        QTest::addRow("left: 5 s back") << int(Qt::Key_Left) << none << QString() << qint64(15'000)
                                        << qint64(10'000) << qint64(-1) << 80 << false;
        // The volume slider keeps the arrow for its own step from 80 to 81, and playback does not
        // jump.
        QTest::addRow("right on the volume")
            << int(Qt::Key_Right) << none << u"volume"_s << qint64(20'000) << qint64(10'000)
            << qint64(-1) << 81 << false;
        QTest::addRow("A") << int(Qt::Key_A) << none << QString() << qint64(20'000)
                           << qint64(20'000) << qint64(-1) << 80 << false;
        // B is set at 20,000. The position is left out here, since setting B sends playback back
        // to A.
        QTest::addRow("B") << int(Qt::Key_B) << none << QString() << qint64(-1) << qint64(10'000)
                           << qint64(20'000) << 80 << false;
        QTest::addRow("L") << int(Qt::Key_L) << none << QString() << qint64(20'000) << qint64(-1)
                           << qint64(-1) << 80 << false;
        // With Shift the same arrow moves A by 100 ms, from 10,000 to 10,100, and leaves the
        // position alone.
        QTest::addRow("Shift+right still nudges A")
            << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QString() << qint64(20'000)
            << qint64(10'100) << qint64(-1) << 80 << false;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QFETCH(qint64, position);
        QFETCH(qint64, loop_start);
        QFETCH(qint64, loop_end);
        QFETCH(int, volume);
        QFETCH(bool, plays);
        // Bytes that fail as soon as they are read, and again whenever playback starts: a new
        // error tells that it was asked to.
        MediaPlayerDialog player(QByteArray(4096, '\x7f'), u"kaputt.mp3"_s, u"Kaputt"_s);
        player.show();
        QVERIFY(QTest::qWaitForWindowActive(&player));
        // The first error comes from loading alone. It has to arrive before it is hidden;
        // otherwise it could turn up later and look like a start of playback.
        QTRY_VERIFY_WITH_TIMEOUT(!player.error_label()->isHidden(), 10'000);
        player.error_label()->hide();
        player.playback()->set_position(10'000);
        player.set_loop_start();
        player.playback()->set_position(20'000);
        // The cast gives the conditional expression one common type, QWidget*, which pointers to
        // different widget classes do not have by themselves.
        QWidget* target = focus == u"volume"_s ? player.volume_slider()
                          : focus == u"A"_s    ? static_cast<QWidget*>(player.loop_start_button())
                                               : player.position_slider();
        target->setFocus();

        // Sent to the focused control rather than the dialog, so that the control has its chance
        // to use the key first.
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (position >= 0) {
            QCOMPARE(player.playback()->position(), position);
        }
        QCOMPARE(player.loop_start().value_or(-1), loop_start);
        QCOMPARE(player.loop_end().value_or(-1), loop_end);
        QCOMPARE(player.volume_slider()->value(), volume);
        if (plays) {
            QTRY_VERIFY_WITH_TIMEOUT(!player.error_label()->isHidden(), 10'000);
        } else {
            // That nothing happens can only be seen over time: a playback started by mistake gets
            // 200 ms to raise its error.
            QTest::qWait(200);
            QVERIFY(player.error_label()->isHidden());
        }
        player.stop();
    }

    void loop_is_drawn_on_the_slider() {
        MediaPlayerDialog player(QByteArray("x"), u"a.wav"_s, u"A"_s);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        // The marks are placed by the slider's range, so it needs a duration before they can be
        // drawn.
        player._duration_changed(10'000);
        const QImage plain = player.position_slider()->grab().toImage();
        // 2000 and 6000 of 10,000 lie at about 20 and 60 percent of the width, well away from both
        // outer tenths compared below.
        player.position_slider()->set_loop_marks(2000, 6000);
        const QImage looped = player.position_slider()->grab().toImage();
        // Images of different sizes would differ anyway, so equal sizes make the next check speak
        // of the drawing.
        QCOMPARE(looped.size(), plain.size());
        QVERIFY(looped != plain);
        // Only around the loop: the slider's first and last tenth stay as they were.
        const int tenth = plain.width() / 10;
        QCOMPARE(looped.copy(0, 0, tenth, plain.height()), plain.copy(0, 0, tenth, plain.height()));
        QCOMPARE(looped.copy(plain.width() - tenth, 0, tenth, plain.height()),
                 plain.copy(plain.width() - tenth, 0, tenth, plain.height()));
    }

    void tempo_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<bool>("keeps_pitch");
        // The bytes are the same in both rows, so the file name alone decides: a recording keeps
        // its pitch when slowed down, a video does not.
        QTest::addRow("recording") << u"a.wav"_s << true;
        QTest::addRow("video") << u"b.mp4"_s << false;
    }

    void tempo() {
        QFETCH(QString, filename);
        QFETCH(bool, keeps_pitch);
        MediaPlayerDialog player(QByteArray("x"), filename, u"A"_s);
        QComboBox* box = player.tempo_box();
        QStringList items;
        // The whole list is compared, in order: from 100 down to 50 percent in steps of 5, with
        // the normal speed first and selected.
        for (int i = 0; i < box->count(); ++i) {
            items.append(box->itemText(i));
        }
        QCOMPARE(items,
                 (QStringList{u"100 %"_s, u"95 %"_s, u"90 %"_s, u"85 %"_s, u"80 %"_s, u"75 %"_s,
                              u"70 %"_s, u"65 %"_s, u"60 %"_s, u"55 %"_s, u"50 %"_s}));
        QCOMPARE(box->currentText(), u"100 %"_s);
        QCOMPARE(player.playback()->rate(), 1.0);

        // Chosen by its text, so the test does not depend on the entry's place. Changing the index
        // sends the box's signal, as a user's choice would.
        box->setCurrentIndex(box->findText(u"75 %"_s));
        QCOMPARE(player.tempo(), 75);
        // 75 percent reaches playback as the factor 0.75.
        QCOMPARE(player.playback()->rate(), 0.75);
        // player() may be null, so the engine's own rate is compared only where there is one.
        if (player.player() != nullptr) {
            QCOMPARE(player.player()->playbackRate(), 0.75);
        }
        QCOMPARE(player.playback()->keeps_pitch(), keeps_pitch);
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included after it because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMediaPlayer)
#include "test_media_player.moc"
