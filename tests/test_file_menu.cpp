// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/library/library_page.h"
#include "app/diary/diary_page.h"
#include "app/window/main_window.h"
#include "app/window/file_commands.h"
#include "app/progress/progress_page.h"
#include "app/common/prompts.h"
#include "core/export.h"
#include "core/repository.h"
#include "core/sqlite.h"
#include "look/widgets.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using prompts::Kind;

namespace {

// Drives backup, restore and both CSV exports through a real MainWindow and store, with a script
// in place of the dialogs. A test puts paths and answers into the script, keeps a ScriptedPrompts
// alive while the command runs, and then reads from the script which dialogs appeared, in which
// order and with which text. Each test starts with a new store of three songs and three sessions
// and a window built on it. Besides the dialogs, the tests check the stock, the written files and
// the database's folder, where refused or cancelled commands must leave nothing.
const QString RESTORE_TITLE = u"Sicherung einlesen"_s;
const QString SOURCE_IS_LIVE = u"Diese Datei ist die Datenbank, mit der gerade gearbeitet wird – "
                               u"sie kann sich nicht selbst ersetzen."_s;

// Passing a parent makes the song a part, which the totals count apart from the pieces: the three
// songs of init count as 2 pieces and 1 part.
SongFields piece(const QString& title, const QString& category,
                 std::optional<qint64> parent = std::nullopt) {
    return {.title = title,
            .status = u"Kann ich"_s,
            .current_bpm = 90,
            .target_bpm = 140,
            .parent_id = parent,
            .category = category};
}

// The time is the same for each session, so sessions on different days are ordered by date alone.
// The 19:30 reappears in the expected diary row.
SessionFields session(qint64 song, QDate date, int minutes) {
    return {.song_id = song,
            .practiced_at = {date, QTime(19, 30)},
            .duration_minutes = minutes,
            .practiced_bpm = 96};
}

void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

using testing::read_file;

// Rows without an item in the title column are left out, so the list can be shorter than the
// table.
QStringList titles_in(const QTableWidget* table) {
    QStringList titles;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, LibraryPage::TITLE_COLUMN)) {
            titles.append(item->text());
        }
    }
    return titles;
}

// Every cell text of a table, joined.
QString texts_in(const QTableWidget* table) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem* cell = table->item(row, column)) {
                texts.append(cell->text());
            }
        }
    }
    return texts.join(u'\n');
}

// Reduces each dialog shown to its kind as a number and its title, which lets a whole sequence be
// compared in one step. The texts are checked separately.
QStringList kinds_and_titles(const prompts::Script& script) {
    QStringList shown;
    for (const prompts::Shown& item : script.shown) {
        shown.append(u"%1 %2"_s.arg(int(item.kind)).arg(item.title));
    }
    return shown;
}

// Must build the same string as kinds_and_titles, because the two are compared with each other.
QString item(Kind kind, const QString& title) {
    return u"%1 %2"_s.arg(int(kind)).arg(title);
}

} // namespace

class TestFileMenu : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    // Declared after the fixture and so destroyed before it, even if cleanup did not get to run.
    std::unique_ptr<MainWindow> m_window;

    // Pages out of view are filled when they are shown.
    void show_page(QWidget* page) { m_window->page_tabs()->setCurrentWidget(page); }
    // Id of the march, set anew by init. It is the parent of the trio and the song that
    // attachments are added to.
    qint64 m_marsch = 0;

    // Files in the database's folder other than the database itself.
    QStringList beside_database() const {
        // Hidden files are listed too, so a leftover temporary file would also count. An empty
        // result means the database stands alone in its folder.
        const QDir folder = QFileInfo(m_fixture.store().database_path()).absoluteDir();
        QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
        names.removeAll(u"taktstube.db"_s);
        return names;
    }

    // A backup of a different collection: one waltz with one practice session.
    QString other_backup(const QString& name = u"andere.db"_s) {
        const testing::TemporaryFolder& folder = m_fixture.folder();
        // The other collection gets a folder of its own, so it does not touch the fixture's
        // database. With one piece and one session it differs from the 2 pieces, 1 part and 3
        // sessions of init, which lets a test tell whose content it sees.
        SongRepository other(folder.file(u"andere/taktstube.db"_s));
        const qint64 waltz = other.add_song(piece(u"Rosenwalzer"_s, u"Walzer"_s));
        other.add_practice_session(session(waltz, QDate(2026, 7, 9), 20));
        // The backup lies outside the folder of the live database: tests that use it still expect
        // beside_database to be empty.
        return other.backup_to(folder.file(name));
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the private settings are in place before
    // any window is created.
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        m_fixture.open();
        m_marsch = m_fixture.store().add_song(piece(u"Erzherzog-Johann-Marsch"_s, u"Marsch"_s));
        const qint64 trio = m_fixture.store().add_song(piece(u"Trio"_s, u"Marsch"_s, m_marsch));
        const qint64 polka = m_fixture.store().add_song(piece(u"Kreuzpolka"_s, u"Polka"_s));
        m_fixture.store().add_practice_session(session(m_marsch, QDate(2026, 1, 5), 15));
        m_fixture.store().add_practice_session(session(trio, QDate(2026, 3, 2), 25));
        // Today's date is meant to make this the newest session; the export test expects it in the
        // first row after the headings.
        m_fixture.store().add_practice_session(session(polka, QDate::currentDate(), 10));
        // The window is created last, over a store that is already filled.
        m_window = std::make_unique<MainWindow>(m_fixture.store());
    }

    void cleanup() {
        // Events still queued for the window are delivered while it is whole: the metronome's
        // sound player may run the event loop while the window is being taken apart.
        QCoreApplication::processEvents();
        // The window must go before the store it was built on is closed.
        m_window.reset();
        m_fixture.close();
    }

    void backup_message_names_linked_files_data() {
        QTest::addColumn<int>("linked");
        QTest::addColumn<QString>("note");
        QTest::addRow("none") << 0 << QString();
        QTest::addRow("one")
            << 1
            << u"\n\nNicht enthalten sind 1 verknüpfte Datei: Sie liegen außerhalb "
               u"der Datenbank und müssen getrennt gesichert werden."_s;
        QTest::addRow("two") << 2
                             << u"\n\nNicht enthalten sind 2 verknüpfte Dateien: Sie liegen "
                                u"außerhalb der Datenbank und müssen getrennt gesichert werden."_s;
    }

    void backup_message_names_linked_files() {
        QFETCH(int, linked);
        QFETCH(QString, note);
        // Each linked file needs its own name and must exist on disk before it is linked.
        for (int i = 0; i < linked; ++i) {
            const QString path = m_fixture.folder().file(u"video%1.mp4"_s.arg(i));
            write_file(path, "video");
            m_fixture.store().link_attachment({.song_id = m_marsch, .source_path = path});
        }
        // One embedded attachment is always added. It must raise the attachment count but not the
        // number named in the note: with two links the backup reports 3 attachments, 2 of them
        // linked.
        m_fixture.store().add_attachment(
            {.song_id = m_marsch, .filename = u"noten.png"_s, .content = "png"});

        // The folder sicherungen is not created by the test, so the backup has to do it.
        const QString target = m_fixture.folder().file(u"sicherungen/taktstube-sicherung.db"_s);
        prompts::Script script;
        script.paths = {target};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_backup();
        }
        QCOMPARE(kinds_and_titles(script),
                 QStringList({item(Kind::SaveFile, u"Sicherung speichern"_s),
                              item(Kind::Information, u"Sicherung"_s)}));
        // Without linked files the note is empty, so the message has to end with the path.
        QCOMPARE(script.shown.last().text, u"Die Sicherung liegt unter:\n"_s + target + note);

        // Reads the counts back from the written file, which shows that the backup holds the stock
        // and not just that a message claimed so.
        const BackupInfo info = repository::inspect_backup(target);
        QCOMPARE(info.song_count, 2);
        QCOMPARE(info.part_count, 1);
        QCOMPARE(info.session_count, 3);
        QCOMPARE(info.attachment_count, linked + 1);
        QCOMPARE(info.linked_count, linked);
    }

    // The command is an index into the array in the test, so both must keep the same order. The
    // dialog kind travels as an int and is cast back there.
    void cancelled_commands_leave_no_trace_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addRow("backup") << 0 << int(Kind::SaveFile) << u"Sicherung speichern"_s;
        QTest::addRow("restore") << 1 << int(Kind::OpenFile) << u"Sicherung einlesen"_s;
        QTest::addRow("diary") << 2 << int(Kind::SaveFile) << u"Übetagebuch als CSV"_s;
        QTest::addRow("library") << 3 << int(Kind::SaveFile) << u"Stückliste als CSV"_s;
    }

    void cancelled_commands_leave_no_trace() {
        QFETCH(int, command);
        QFETCH(int, dialog);
        QFETCH(QString, title);
        // The script holds no path, which the file dialog reports as cancelled. Exactly one dialog
        // may then appear, with neither a warning nor a success message after it.
        prompts::Script script;
        {
            prompts::ScriptedPrompts scripted(script);
            const std::array<void (MainWindow::*)(), 4> commands = {
                &MainWindow::ask_for_backup, &MainWindow::ask_for_restore,
                &MainWindow::ask_for_diary_export, &MainWindow::ask_for_library_export};
            (m_window.get()->*commands[command])();
        }
        QCOMPARE(kinds_and_titles(script), QStringList({item(Kind(dialog), title)}));
        QVERIFY(beside_database().isEmpty());
    }

    // These indexes belong to a shorter array without the restore command: the diary export is 1
    // here but 2 in the cancelled commands.
    void write_failures_are_warned_not_reported_as_success_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("failure");
        QTest::addRow("backup") << 0 << u"Sicherung"_s
                                << u"Die Sicherung ließ sich nicht speichern:\n"_s;
        QTest::addRow("diary") << 1 << u"Export"_s << u"Die Datei ließ sich nicht speichern:\n"_s;
        QTest::addRow("library") << 2 << u"Export"_s << u"Die Datei ließ sich nicht speichern:\n"_s;
    }

    void write_failures_are_warned_not_reported_as_success() {
        QFETCH(int, command);
        QFETCH(QString, title);
        QFETCH(QString, failure);
        // A plain file stands where the target's folder would have to be.
        const QString blocker = m_fixture.folder().file(u"kein-ordner"_s);
        write_file(blocker, "x");
        const QString target = blocker + u"/unter/datei.db"_s;

        prompts::Script script;
        script.paths = {target};
        {
            prompts::ScriptedPrompts scripted(script);
            const std::array<void (MainWindow::*)(), 3> commands = {
                &MainWindow::ask_for_backup, &MainWindow::ask_for_diary_export,
                &MainWindow::ask_for_library_export};
            (m_window.get()->*commands[command])();
        }
        // A failed write must not be followed by a success message; exactly one warning is
        // expected instead.
        QCOMPARE(script.texts_of(Kind::Information), QStringList());
        const QStringList warnings = script.texts_of(Kind::Warning);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(script.shown.last().title, title);
        // The text is put together from the failure, the chosen path, a blank line and the reason.
        // Its start is checked here and its end further down, which leaves the part between them
        // open.
        QVERIFY2(warnings.first().startsWith(failure + target + u"\n\n"_s),
                 qPrintable(warnings.first()));
        // The reason follows, in German.
        QVERIFY2(warnings.first().endsWith(u": Ein Teil des Pfades ist eine Datei, kein Ordner."_s),
                 qPrintable(warnings.first()));
        QVERIFY(!QFileInfo::exists(target));
    }

    // The last two messages are incomplete here. The damaged file's text goes on with a reason
    // that is not fixed, and the missing file's text ends with a path known just at run time.
    void unusable_files_are_refused_before_the_question_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addRow("text file")
            << u"notizen.db"_s
            << u"„notizen.db“ ist keine Datenbank der Taktstube.\n\nEine Sicherung ist die "
               u".db-Datei aus dem Menü „Datei“."_s;
        QTest::addRow("empty file")
            << u"leer.db"_s
            << u"„leer.db“ ist keine Datenbank der Taktstube.\n\nEine Sicherung ist die .db-Datei "
               u"aus dem Menü „Datei“."_s;
        QTest::addRow("other program")
            << u"fremd.db"_s
            << u"In „fremd.db“ steht keine Stückliste. Das ist die Datenbank eines anderen "
               u"Programms."_s;
        QTest::addRow("newer version")
            << u"neuer.db"_s
            << u"„neuer.db“ stammt aus einer neueren Fassung der Taktstube (Stand 8, dieses "
               u"Programm kennt 7).\n\nBitte zuerst das Programm aktualisieren – sonst ginge "
               u"beim Einlesen etwas verloren."_s;
        QTest::addRow("damaged") << u"kaputt.db"_s << u"„kaputt.db“ lässt sich nicht lesen:\n"_s;
        QTest::addRow("missing") << u"fehlt.db"_s << u"Die Datei gibt es nicht:\n"_s;
    }

    void unusable_files_are_refused_before_the_question() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QString path = m_fixture.folder().file(file);
        if (file == u"notizen.db"_s) {
            write_file(path, "Takt 5 langsamer üben\n");
        } else if (file == u"leer.db"_s) {
            write_file(path, {});
        } else if (file == u"fremd.db"_s) {
            // The connection is a temporary object and closes at the end of the statement, so the
            // file is complete before the command opens it. It is a valid database, but has no
            // table of songs.
            sqlite::Connection::open(path).execute("CREATE TABLE notes (text TEXT)");
        } else if (file == u"neuer.db"_s) {
            // Starting from a real backup makes the version number the only thing wrong with the
            // file: 8, where this program knows 7.
            m_fixture.store().backup_to(path);
            sqlite::Connection::open(path).set_user_version(8);
        } else if (file == u"kaputt.db"_s) {
            m_fixture.store().backup_to(path);
            QByteArray bytes = read_file(path);
            // Keep the header's first 16 bytes, spoil the rest of the header and the pages.
            for (qsizetype i = 16; i < bytes.size(); ++i) {
                bytes[i] = char(0xA5);
            }
            write_file(path, bytes);
        } else {
            // Nothing is written in this case, so the file really is missing, and its path
            // completes the expected message.
            message += path;
        }

        prompts::Script script;
        script.paths = {path};
        // A yes lies ready although no question should come. If one did, the restore would go
        // ahead and the list of dialogs would show it.
        script.answers = {true};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_restore();
        }
        QCOMPARE(kinds_and_titles(script), QStringList({item(Kind::OpenFile, RESTORE_TITLE),
                                                        item(Kind::Warning, RESTORE_TITLE)}));
        const QString shown = script.shown.last().text;
        // The reason for a damaged file is not fixed, so it is enough that some text follows the
        // known beginning.
        if (file == u"kaputt.db"_s) {
            QVERIFY2(shown.startsWith(message) && shown.size() > message.size(), qPrintable(shown));
        } else {
            QCOMPARE(shown, message);
        }
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QVERIFY(beside_database().isEmpty());
    }

    // The live database is a proper Taktstube file, so it passes the checks that stop unusable
    // files before the question. The refusal comes after the yes, as a warning that nothing was
    // replaced.
    void the_live_database_is_asked_about_then_refused() {
        prompts::Script script;
        script.paths = {m_fixture.store().database_path()};
        script.answers = {true};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_restore();
        }
        QCOMPARE(kinds_and_titles(script), QStringList({item(Kind::OpenFile, RESTORE_TITLE),
                                                        item(Kind::Question, RESTORE_TITLE),
                                                        item(Kind::Warning, RESTORE_TITLE)}));
        QCOMPARE(script.shown.last().text, u"Es wurde nichts ersetzt.\n\n"_s + SOURCE_IS_LIVE);
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QVERIFY(beside_database().isEmpty());
    }

    void answering_no_changes_nothing() {
        const QString backup = other_backup();
        prompts::Script script;
        script.paths = {backup};
        {
            prompts::ScriptedPrompts scripted(script); // no answer left: No, the default
            m_window->ask_for_restore();
        }
        QCOMPARE(kinds_and_titles(script), QStringList({item(Kind::OpenFile, RESTORE_TITLE),
                                                        item(Kind::Question, RESTORE_TITLE)}));
        // The backup was made moments ago, so its time is read from the file and formatted to the
        // minute like the expected text.
        const QString stamp = QFileInfo(backup).lastModified().toString(u"dd.MM.yyyy HH:mm"_s);
        // The question sets both stocks side by side: 1 piece with 1 session coming in, and 2
        // pieces and 1 part with 3 sessions giving way.
        QCOMPARE(
            script.shown.last().text,
            u"Diese Sicherung ersetzt Deinen gesamten Bestand:\n\n„andere.db“\nStand der "
            u"Datei: %1\n\n1 Stück\n1 Übeeinheit, zuletzt am 09.07.2026\n\nDafür weicht, was "
            u"jetzt in der Taktstube steht: 2 Stücke und 1 Teil mit 3 Übeeinheiten.\n\nDer "
            u"bisherige Stand wird vorher als Rückfallkopie gesichert. Fortfahren?"_s.arg(stamp));
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QVERIFY(beside_database().isEmpty());
    }

    void a_restore_replaces_everything_and_refreshes() {
        const QString backup = other_backup();
        // Narrow the library first; the narrowing must survive, the content must not.
        m_window->library_search_field()->setText(u"walzer"_s);
        // A page is filled when it is shown, so each one has to be brought to the front before its
        // content is read. Reading the old values first proves that the later ones come from the
        // restore.
        show_page(m_window->diary_page());
        QVERIFY(texts_in(m_window->diary_table()).contains(u"Kreuzpolka"_s));
        show_page(m_window->progress_page());
        QCOMPARE(m_window->progress_page()->session_tile()->value(), u"3"_s);
        show_page(m_window->library_page());

        prompts::Script script;
        script.paths = {backup};
        script.answers = {true};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_restore();
        }
        QCOMPARE(kinds_and_titles(script), QStringList({item(Kind::OpenFile, RESTORE_TITLE),
                                                        item(Kind::Question, RESTORE_TITLE),
                                                        item(Kind::Information, RESTORE_TITLE)}));
        // What follows this text in the message is the path of the fallback copy, so cutting the
        // prefix off yields the file to inspect.
        const QString prefix =
            u"Die Sicherung ist eingelesen.\n\nDer bisherige Stand liegt als Rückfallkopie unter:\n"_s;
        const QString shown = script.shown.last().text;
        QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
        const QString safety_copy = shown.mid(prefix.size());

        QCOMPARE(QFileInfo(safety_copy).absolutePath(),
                 QFileInfo(m_fixture.store().database_path()).absolutePath());
        // The name carries the date and six digits for the time, as in
        // taktstube-vor-dem-einlesen-2026-07-09-193005.db. The moment itself is not known here, so
        // just the pattern is checked.
        QVERIFY(
            QRegularExpression(u"^taktstube-vor-dem-einlesen-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.db$"_s)
                .match(QFileInfo(safety_copy).fileName())
                .hasMatch());
        // The fallback copy must be the only new file beside the database.
        QCOMPARE(beside_database(), QStringList({QFileInfo(safety_copy).fileName()}));
        // The copy has to hold the stock from before the restore, with 2 pieces and 3 sessions,
        // not the one just read in.
        const BackupInfo previous = repository::inspect_backup(safety_copy);
        QCOMPARE(previous.song_count, 2);
        QCOMPARE(previous.session_count, 3);

        QCOMPARE(m_fixture.store().list_songs().size(), 1);
        // The search text survives the restore and is applied to the new content, which is why
        // Rosenwalzer shows. Clearing it afterwards proves that the filter was not hiding any old
        // songs.
        QCOMPARE(m_window->library_search_field()->text(), u"walzer"_s);
        QCOMPARE(titles_in(m_window->library_table()), QStringList({u"Rosenwalzer"_s}));
        m_window->library_search_field()->clear();
        QCOMPARE(titles_in(m_window->library_table()), QStringList({u"Rosenwalzer"_s}));
        show_page(m_window->diary_page());
        QVERIFY(!texts_in(m_window->diary_table()).contains(u"Kreuzpolka"_s));
        show_page(m_window->progress_page());
        QCOMPARE(m_window->progress_page()->session_tile()->value(), u"1"_s);
    }

    void a_second_restore_keeps_the_first_fallback_copy() {
        const QString backup = other_backup();
        // Calls the restore directly, without dialogs; it returns the path of the fallback copy.
        // Two calls in a row can fall within the same second, and the names must differ even then.
        const QString first = m_window->file_commands()->restore_backup_from(backup);
        const QString second = m_window->file_commands()->restore_backup_from(backup);
        QVERIFY(first != second);
        // The first copy holds the original 2 pieces. The second holds the single waltz, because
        // that was the stock when the second restore began.
        QCOMPARE(repository::inspect_backup(first).song_count, 2);
        QCOMPARE(repository::inspect_backup(second).song_count, 1);
    }

    void an_engine_error_while_copying_in_replaces_nothing() {
        const QString backup = other_backup();
        // Another connection holds the write lock, so the copy into the working file fails.
        sqlite::Connection blocker = sqlite::Connection::open(m_fixture.store().database_path());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, and the update changes no values. The
        // transaction stays open while the restore runs.
        blocker.execute("BEGIN IMMEDIATE; UPDATE songs SET notes = notes;");

        prompts::Script script;
        script.paths = {backup};
        script.answers = {true};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_restore();
        }
        // The lock is given up before the store is read again and before cleanup closes it.
        blocker.execute("ROLLBACK");
        // The last dialog must be a warning that nothing was replaced, even though the user had
        // already agreed.
        QCOMPARE(script.shown.last().kind, Kind::Warning);
        QVERIFY2(script.shown.last().text.startsWith(u"Es wurde nichts ersetzt.\n\n"_s),
                 qPrintable(script.shown.last().text));
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QCOMPARE(m_fixture.store().list_practice_sessions().size(), 3);
    }

    void exports_hold_everything_whatever_the_pages_show() {
        // Only one tab and one search hit are shown.
        m_window->category_tab_bar()->setCurrentIndex(SONG_CATEGORIES.indexOf(u"Polka"_s) + 1);
        m_window->library_search_field()->setText(u"kreuz"_s);

        const QString diary = m_fixture.folder().file(u"export/tagebuch.csv"_s);
        const QString library = m_fixture.folder().file(u"export/stuecke.csv"_s);
        prompts::Script script;
        // The paths are used up in the order of the dialogs, so the diary's has to come first.
        script.paths = {diary, library};
        {
            prompts::ScriptedPrompts scripted(script);
            m_window->ask_for_diary_export();
            m_window->ask_for_library_export();
        }
        QCOMPARE(kinds_and_titles(script),
                 QStringList({item(Kind::SaveFile, u"Übetagebuch als CSV"_s),
                              item(Kind::Information, u"Export"_s),
                              item(Kind::SaveFile, u"Stückliste als CSV"_s),
                              item(Kind::Information, u"Export"_s)}));
        QCOMPARE(script.texts_of(Kind::Information),
                 QStringList({u"Das Übetagebuch liegt unter:\n"_s + diary,
                              u"Die Stückliste liegt unter:\n"_s + library}));

        // Each row ends with CR LF, so splitting at the line feed leaves one empty element at the
        // end: 1 heading, 3 rows and that element make 5.
        const QList<QByteArray> diary_rows = read_file(diary).split('\n');
        QCOMPARE(diary_rows.size(), 1 + 3 + 1); // heading, three sessions, nothing after CR LF
        // The diary runs from the newest session to the oldest: today's polka comes first, the
        // march of 5 January in row 3.
        QVERIFY(
            diary_rows.at(1).startsWith(QDate::currentDate().toString(u"dd.MM.yyyy"_s).toUtf8()));
        QVERIFY(diary_rows.at(3).startsWith("05.01.2026;19:30;Erzherzog-Johann-Marsch;15;"));
        const QList<QByteArray> library_rows = read_file(library).split('\n');
        QCOMPARE(library_rows.size(), 1 + 3 + 1);
        // The trio follows directly after its piece and names it in the second column, although
        // the tab and the search hide both.
        QVERIFY(library_rows.at(2).startsWith("Trio;Erzherzog-Johann-Marsch;Marsch;"));
    }

    // Crosses the three commands with four ways to hit the database, which makes 12 rows. The
    // command numbers must match the order of the array in the test.
    void nothing_is_written_over_the_database_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("target");
        const std::array<const char*, 3> commands = {"backup", "diary export", "library export"};
        for (int command = 0; command < int(commands.size()); ++command) {
            for (const char* target : {"database", "symbolic link", "hard link", "journal"}) {
                QTest::addRow("%s onto the %s", commands[command], target)
                    << command << QString::fromLatin1(target);
            }
        }
    }

    void nothing_is_written_over_the_database() {
        QFETCH(int, command);
        QFETCH(QString, target);
        const QString live = m_fixture.store().database_path();
        // For the plain "database" row the path stays as it is, and no branch below applies.
        QString path = live;
        if (target == u"symbolic link"_s) {
            path = m_fixture.folder().file(u"verweis.csv"_s);
            // The link has another name and another folder, so comparing paths as text would not
            // recognize the database.
            QVERIFY(QFile::link(live, path));
        } else if (target == u"hard link"_s) {
            // A hard link is an equal second name of the same file, with nothing to resolve. Just
            // the identity of the file itself gives it away.
            path = m_fixture.folder().file(u"zweiter-name.csv"_s);
            std::error_code error;
            // encodeName turns the path into the bytes the file system uses, so names with umlauts
            // reach the standard library unchanged.
            std::filesystem::create_hard_link(QFile::encodeName(live).toStdString(),
                                              QFile::encodeName(path).toStdString(), error);
            QVERIFY2(!error, error.message().c_str());
        } else if (target == u"journal"_s) {
            // SQLite keeps its rollback journal under this name and may read it back to undo an
            // interrupted transaction. The test does not create the file, so the refusal has to
            // rest on the name.
            path = live + u"-journal"_s;
        }
        const QByteArray before = read_file(live);

        prompts::Script script;
        script.paths = {path};
        {
            prompts::ScriptedPrompts scripted(script);
            const std::array<void (MainWindow::*)(), 3> commands = {
                &MainWindow::ask_for_backup, &MainWindow::ask_for_diary_export,
                &MainWindow::ask_for_library_export};
            (m_window.get()->*commands[command])();
        }
        // The backup and the exports refuse with different words, but both name the path the user
        // chose. For the symbolic link the export speaks of verweis.csv, not of the file behind
        // it.
        const QString warning =
            command == 0
                ? u"Die Sicherung ließ sich nicht speichern:\n%1\n\nDie Sicherung darf nicht die "
                  u"Datenbank selbst sein – sie würde sie überschreiben."_s.arg(path)
                : u"Die Datei ließ sich nicht speichern:\n%1\n\n„%2“ ist die Datenbank der "
                  u"Taktstube – dorthin lässt sich nicht exportieren."_s.arg(
                      path, QFileInfo(path).fileName());
        QCOMPARE(script.texts_of(Kind::Warning), QStringList{warning});
        QCOMPARE(script.texts_of(Kind::Information), QStringList());
        // Comparing all bytes would show even a small change to the database, and the empty folder
        // check shows that no journal file was created either.
        QCOMPARE(read_file(live), before);
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QVERIFY(beside_database().isEmpty());
    }
};

// The window consists of widgets, so this test needs the full QApplication that QTEST_MAIN sets
// up.
QTEST_MAIN(TestFileMenu)
#include "test_file_menu.moc"
