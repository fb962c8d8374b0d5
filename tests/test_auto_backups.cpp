// SPDX-License-Identifier: GPL-3.0-or-later
// The window's automatic backups: when they are made, the status line that reports them, and
// the dialog that lists them and restores one.
#include "app/common/prompts.h"
#include "app/settings.h"
#include "app/window/auto_backups.h"
#include "app/window/auto_backups_dialog.h"
#include "app/window/main_window.h"
#include "core/auto_backup.h"
#include "core/repository.h"
#include "test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace taktstube;
using prompts::Kind;

namespace {

// The window's clock is fixed to this moment. EARLIER_TODAY lies on the same date and rules out
// another backup, while YESTERDAY is less than 14 hours back but on another date, so one is due
// again.
const LocalDateTime NOW{QDate(2026, 12, 17), QTime(9, 15)};
const LocalDateTime EARLIER_TODAY{QDate(2026, 12, 17), QTime(8, 30)};
const LocalDateTime YESTERDAY{QDate(2026, 12, 16), QTime(20, 0)};

SongFields piece(const QString& title) {
    return {.title = title, .status = u"Kann ich"_s, .category = u"Polka"_s};
}

QStringList titles(const SongRepository& store) {
    QStringList found;
    for (const Song& song : store.list_songs()) {
        found.append(song.title);
    }
    return found;
}

} // namespace

// Drives the AutoBackups object of a real MainWindow over a fresh store. A backup that has begun
// is not finished yet, so tests go through wait or finish_at_quit before they look at the folder
// or the status line. Questions and messages go to a script that answers and records them, so no
// test stops at an open dialog.
class TestAutoBackups : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    std::unique_ptr<MainWindow> m_window;

    // Belongs to the window and is asked for anew each time, because init() builds another window
    // for each test and data row.
    AutoBackups* backups() const { return m_window->auto_backups(); }
    QString folder() const { return backups()->folder(); }
    // Counts in the folder in use at that moment, so the number refers to another place after
    // set_folder.
    int backup_count() const { return int(auto_backup::list_backups(folder()).size()); }

private Q_SLOTS:
    // Has to come before the first init(), which clears whatever settings are then in use.
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        // Cleared before the window is built, so that a folder or switch stored by an earlier test
        // cannot carry over.
        QSettings().clear();
        m_fixture.open();
        // Added before the window exists. The row "quit without changes" relies on this song not
        // counting as a change.
        m_fixture.store().add_song(piece(u"Kreuzpolka"_s));
        m_window = std::make_unique<MainWindow>(m_fixture.store());
        backups()->set_clock([] { return NOW; });
    }

    void cleanup() {
        // The window works on the fixture's store, so it has to go before the store is closed.
        m_window.reset();
        m_fixture.close();
    }

    // Whatever cannot be used as a setting must give the default: backups switched on, in the
    // folder beside the database.
    void stored_settings_fall_back_to_their_defaults_data() {
        QTest::addColumn<QVariant>("automatic");
        QTest::addColumn<QVariant>("folder");
        QTest::addColumn<bool>("expected_on");
        QTest::addColumn<bool>("beside_database");
        QTest::addRow("nothing stored") << QVariant() << QVariant() << true << true;
        // The switch is given as the text "false" because settings files keep values as text. It
        // must be read as off, not as a non-empty string.
        QTest::addRow("switched off, own folder")
            << QVariant(u"false"_s) << QVariant(QDir::tempPath()) << false << false;
        // Blanks alone count as no folder at all.
        QTest::addRow("empty folder") << QVariant(true) << QVariant(u"  "_s) << true << true;
        QTest::addRow("relative folder") << QVariant() << QVariant(u"sicher"_s) << true << true;
        // A number other than 0 or 1 is no valid switch and a list is no folder, so both fall
        // back.
        QTest::addRow("no text") << QVariant(7) << QVariant(QStringList{u"/a"_s}) << true << true;
    }

    void stored_settings_fall_back_to_their_defaults() {
        QFETCH(QVariant, automatic);
        QFETCH(QVariant, folder);
        QFETCH(bool, expected_on);
        QFETCH(bool, beside_database);
        QSettings settings;
        settings.setValue(app::AUTO_BACKUP_SETTING, automatic);
        settings.setValue(app::BACKUP_FOLDER_SETTING, folder);
        const QString database = m_fixture.store().database_path();
        QCOMPARE(app::stored_auto_backup(settings), expected_on);
        QCOMPARE(app::stored_backup_folder(settings, database),
                 beside_database ? auto_backup::folder_beside(database) : folder.toString());
    }

    // Covers the same rules as is_due, but through the window, and adds the switch: when it is
    // off, no backup is made even if one would be due.
    void backups_are_made_once_a_day_data() {
        QTest::addColumn<bool>("at_quit");
        QTest::addColumn<std::optional<LocalDateTime>>("earlier");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("made");
        QTest::addRow("first start of the day")
            << false << std::optional(YESTERDAY) << false << true << true;
        QTest::addRow("very first start")
            << false << std::optional<LocalDateTime>() << false << true << true;
        QTest::addRow("second start of the day")
            << false << std::optional(EARLIER_TODAY) << true << true << false;
        QTest::addRow("switched off")
            << false << std::optional(YESTERDAY) << true << false << false;
        QTest::addRow("quit after changes")
            << true << std::optional(YESTERDAY) << true << true << true;
        QTest::addRow("quit without changes")
            << true << std::optional(YESTERDAY) << false << true << false;
        QTest::addRow("quit after a backup today")
            << true << std::optional(EARLIER_TODAY) << true << true << false;
    }

    void backups_are_made_once_a_day() {
        QFETCH(bool, at_quit);
        QFETCH(std::optional<LocalDateTime>, earlier);
        QFETCH(bool, changed);
        QFETCH(bool, on);
        QFETCH(bool, made);
        if (earlier) {
            // Made directly through the core with its own date, so the window's clock and switch
            // have no influence on it.
            QVERIFY(auto_backup::make_backup(m_fixture.store(), folder(), *earlier).ok);
        }
        backups()->set_on(on);
        if (changed) {
            // Comes after the earlier backup, so this song is not in it and counts as a change.
            m_fixture.store().add_song(piece(u"Steirischer Landler"_s));
        }
        // Counted after the earlier backup, so it is 1 in rows that have one and 0 on the very
        // first start.
        const int before = backup_count();

        prompts::Script script;
        prompts::ScriptedPrompts scripted(script);
        if (at_quit) {
            // Must also return true when nothing was due, since quitting may not be held up by
            // that.
            QVERIFY(backups()->finish_at_quit(10s));
        } else {
            // Only schedules the work. The events have to be processed once so that it can begin
            // before wait is called.
            backups()->start_soon();
            QCoreApplication::processEvents();
            QVERIFY(backups()->wait(10s));
        }
        QCOMPARE(backup_count(), before + (made ? 1 : 0));
        // Backups report in the status line only and may never open a dialog.
        QCOMPARE(script.shown.size(), 0);
        const QString status = m_window->statusBar()->currentMessage();
        if (made) {
            QCOMPARE(auto_backup::list_backups(folder()).first().made_at, NOW);
            QVERIFY2(status.startsWith(u"Automatisch gesichert: "_s), qPrintable(status));
            QVERIFY(!m_window->statusBar()->isHidden());
        } else {
            QCOMPARE(status, QString());
            // With nothing to report, the status bar is hidden altogether and not just empty.
            QVERIFY(m_window->statusBar()->isHidden());
        }
    }

    void changes_after_a_backup_make_the_next_one_due() {
        m_fixture.store().add_song(piece(u"Steirischer Landler"_s));
        // The first backup is dated the day before. Otherwise the later checks would fail because
        // of a backup on the same date, whatever the changes.
        backups()->set_clock([] { return YESTERDAY; });
        QVERIFY(backups()->finish_at_quit(10s));
        backups()->set_clock([] { return NOW; });
        // The backup took the change along: nothing new since.
        QVERIFY(!backups()->begin_if_due(auto_backup::Moment::Quit));
        m_fixture.store().add_song(piece(u"Erzherzog-Johann-Marsch"_s));
        QVERIFY(backups()->finish_at_quit(10s));
        // Yesterday's backup and today's are both there: the refused attempt in between added
        // none.
        QCOMPARE(backup_count(), 2);
    }

    void a_failing_folder_is_reported_in_the_status_line() {
        // A plain file stands where the folder would have to be.
        const QString blocker = m_fixture.folder().file(u"keine-sicherungen"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        backups()->set_folder(blocker);
        m_fixture.store().add_song(piece(u"Steirischer Landler"_s));

        prompts::Script script;
        prompts::ScriptedPrompts scripted(script);
        // True only means that the backup has begun. That it failed is known after wait.
        QVERIFY(backups()->begin_if_due(auto_backup::Moment::Start));
        QVERIFY(backups()->wait(10s));
        QCOMPARE(script.shown.size(), 0);
        const QString status = m_window->statusBar()->currentMessage();
        QVERIFY2(status.startsWith(u"Automatische Sicherung fehlgeschlagen: "_s),
                 qPrintable(status));
        QVERIFY(QFileInfo(blocker).isFile());
        // The change is still waiting for a backup.
        backups()->set_folder(QString());
        // Succeeds only if the failed attempt neither cleared the change nor counted as today's
        // backup, as either would mean that nothing is due at quitting. An empty folder setting
        // leads back to the place beside the database.
        QVERIFY(backups()->finish_at_quit(10s));
        QCOMPARE(backup_count(), 1);
    }

    void the_dialog_restores_a_chosen_backup() {
        // A failing QVERIFY leaves only this lambda, so the test would go on without the backup.
        const auto backup_at = [this](const LocalDateTime& made) {
            QVERIFY(auto_backup::make_backup(m_fixture.store(), folder(), made).ok);
        };
        backup_at(YESTERDAY);
        m_fixture.store().add_song(piece(u"Steirischer Landler"_s));
        backup_at(EARLIER_TODAY);
        m_fixture.store().add_song(piece(u"Erzherzog-Johann-Marsch"_s));

        // Opened when both backups exist. The store now holds three songs, yesterday's backup one
        // and today's two.
        AutoBackupsDialog dialog(*backups(), *m_window->file_commands(), m_window.get());
        QTableWidget* table = dialog.table();
        QCOMPARE(table->rowCount(), 2);
        // The newest backup comes first, so yesterday's is in row 1, the one selected below.
        QCOMPARE(table->item(0, 0)->text(), u"17.12.2026 08:30"_s);
        QCOMPARE(table->item(1, 0)->text(), u"16.12.2026 20:00"_s);
        QVERIFY2(table->item(1, 2)->text().startsWith(u"1 Stück"_s),
                 qPrintable(table->item(1, 2)->text()));

        table->selectRow(1);
        prompts::Script script;
        // A single yes for the question whether to restore. The message after it needs no answer.
        script.answers = {true};
        {
            prompts::ScriptedPrompts scripted(script);
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"restoreBackup"_s), Qt::LeftButton);
        }
        // The ordinary restore: the question first, then where the fallback copy went.
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.at(0).kind, Kind::Question);
        QCOMPARE(script.shown.at(0).title, u"Sicherung einlesen"_s);
        QCOMPARE(script.shown.at(1).kind, Kind::Information);
        // Both songs added after yesterday's backup are gone, so the chosen row was restored and
        // not the newest one.
        QCOMPARE(titles(m_fixture.store()), QStringList{u"Kreuzpolka"_s});
    }

    void the_dialog_keeps_its_settings() {
        AutoBackupsDialog dialog(*backups(), *m_window->file_commands(), m_window.get());
        // The dialog has to be shown, because isVisible is false for labels in a window that is
        // not.
        dialog.show();
        QVERIFY(!dialog.findChild<QPushButton*>(u"restoreBackup"_s)->isEnabled());
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->isVisible() &&
                   label->text() == u"Noch keine automatischen Sicherungen."_s;
        }));

        // The switch starts out on, since init() cleared the settings, so one click turns it off.
        // It must be stored at once, without closing the dialog.
        dialog.findChild<QCheckBox*>(u"automaticBackups"_s)->click();
        QVERIFY(!app::stored_auto_backup(QSettings()));

        const QString other = m_fixture.folder().file(u"anderswo"_s);
        QVERIFY(QDir().mkpath(other));
        // Placed there before the folder is chosen, so the table can only show it if the choice
        // reloads the list.
        QVERIFY(auto_backup::make_backup(m_fixture.store(), other, NOW).ok);
        prompts::Script script;
        // The answer for the folder window, which the script gives in place of a player.
        script.paths = {other};
        {
            prompts::ScriptedPrompts scripted(script);
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"chooseFolder"_s), Qt::LeftButton);
        }
        // The folder window starts at the folder in use.
        QCOMPARE(script.texts_of(Kind::Folder),
                 QStringList{auto_backup::folder_beside(m_fixture.store().database_path())});
        QCOMPARE(folder(), other);
        QCOMPARE(dialog.findChild<QLabel*>(u"backupFolder"_s)->text(),
                 QDir::toNativeSeparators(other));
        QCOMPARE(dialog.table()->rowCount(), 1);
        // The button was disabled while there were no backups. It becomes usable with the new
        // list, without the test selecting a row.
        QVERIFY(dialog.findChild<QPushButton*>(u"restoreBackup"_s)->isEnabled());
    }
};

// The window and dialog are widgets, so this needs a full QApplication.
QTEST_MAIN(TestAutoBackups)
#include "test_auto_backups.moc"
