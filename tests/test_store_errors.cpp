// SPDX-License-Identifier: GPL-3.0-or-later
// Every page's actions against a store that another program holds locked: the program stays
// alive, says why, writes nothing and keeps showing what it showed.

#include "app/attachments/attachment_section.h"
#include "app/attachments/text_prompt.h"
#include "app/library/library_page.h"
#include "app/diary/diary_page.h"
#include "app/window/main_window.h"
#include "app/diary/practice_dialog.h"
#include "app/common/prompts.h"
#include "app/library/song_dialog.h"
#include "app/common/store_errors.h"
#include "core/error_reasons.h"
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <sqlite3.h>
#include <system_error>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using prompts::Kind;

namespace {

// Runs a table of user actions against a store whose file a second connection has locked
// exclusively, then checks how error codes turn into German text. Each row of the first table
// carries a callable that prepares its dialog or files, takes the lock itself and returns a
// string; locked_store builds a new Fixture, snapshots the file and two tables, runs the callable
// under scripted prompts, drops the lock and compares. The remaining tests need no window: they
// feed system numbers, SQLite codes, real engine failures and failed QFile calls to the functions
// that word the reason. They share the expected sentences below and the shortened lock wait set up
// once for the whole run.
const QString LOCKED = u"Die Datenbank wird gerade von einem anderen Programm benutzt."_s;
const QString DISK_FULL = u"Der Datenträger ist voll."_s;
const QString NO_PERMISSION = u"Keine Berechtigung."_s;
const QString IS_FOLDER = u"Das ist ein Ordner."_s;
const QString MISSING = u"Die Datei oder der Ordner fehlt."_s;
const QString DAMAGED = u"Die Datenbank ist beschädigt."_s;
const QString NOT_A_DATABASE = u"Die Datei ist keine Datenbank."_s;
const QString CANNOT_OPEN = u"Die Datenbank lässt sich nicht öffnen."_s;

using testing::read_file;

// A failed QVERIFY in a helper records the failure and returns from this function alone, so the
// calling row carries on without the file. An existing file of that name is emptied first.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// What a table shows: every cell's text and tick.
QStringList table_state(const QTableWidget* table) {
    // Cells are read row by row, and positions without an item are left out. An entry joins the
    // text and the numeric check state, so an unticked cell reading "Teil A" gives "Teil A|0" and
    // a ticked one "Teil A|2". A changed tick therefore shows up in the comparison even when the
    // text stays the same.
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem* cell = table->item(row, column)) {
                cells.append(cell->text() + u'|' + QString::number(cell->checkState()));
            }
        }
    }
    return cells;
}

// A store with one piece, its part, a diary entry and an attachment, a main window on it, and a
// second connection that can take an exclusive lock on the file.
struct Fixture {
    // Members are initialised from top to bottom, and the later ones use the earlier: the path
    // needs the folder, the rows need the store, the window needs the filled store. Destruction
    // runs the other way, so the lock holder goes first, the window before the store it was given
    // by reference, and the folder last. Reordering these lines breaks one or the other.
    testing::TemporaryFolder folder;
    QString path = folder.database_path();
    std::unique_ptr<SongRepository> store = std::make_unique<SongRepository>(path);
    qint64 piece = store->add_song({.title = u"Zillertaler"_s,
                                    .status = u"Lerne ich"_s,
                                    .current_bpm = 90,
                                    .target_bpm = 140,
                                    .category = u"Polka"_s});
    // The part hangs below the piece through parent_id, which the row searching for a piece in the
    // song dialog relies on.
    qint64 part = store->add_song({.title = u"Teil A"_s,
                                   .current_bpm = 80,
                                   .target_bpm = 120,
                                   .parent_id = piece,
                                   .category = u"Polka"_s});
    // The practice session belongs to the part, not to the piece, hence the "Teil A" passed when
    // the diary entry is deleted.
    qint64 session = store->add_practice_session({.song_id = part,
                                                  .practiced_at = LocalDateTime::now().to_minute(),
                                                  .duration_minutes = 20,
                                                  .practiced_bpm = 85});
    qint64 attachment = store->add_attachment(
        {.song_id = piece, .filename = u"griff.png"_s, .content = QByteArray("png")});
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(*store);
    // Pages out of view are filled when first shown: show each once, as a player would have.
    bool every_page_shown = [this] {
        // The lambda is called on the spot, so the tabs are walked during construction, right
        // after the window exists; the bool is just there to carry the call. Counting down from
        // the last tab leaves the one at index 0 current at the end.
        QTabWidget* tabs = window->page_tabs();
        for (int index = tabs->count() - 1; index >= 0; --index) {
            tabs->setCurrentIndex(index);
        }
        return true;
    }();
    // Empty until lock() is called, so that setting up the rows and the window meets no lock.
    std::optional<sqlite::Connection> holder;

    void lock() {
        // The lock needs a connection of its own: the store's connection would not be refused by a
        // lock it held itself.
        holder.emplace(sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite));
        // EXCLUSIVE takes the lock at once, whereas a plain BEGIN would wait for the first
        // statement that needs it. The refresh rows count on reads being refused as well as
        // writes.
        holder->execute("BEGIN EXCLUSIVE");
    }
    // Dropping the connection ends the transaction without a commit, and as it changed nothing the
    // file keeps its bytes. With no lock held this does nothing.
    void unlock() { holder.reset(); }

    // Reads through the store, so it has to be called before lock(). first() needs a non-empty
    // list, which the session added above provides.
    PracticeSession stored_session() const { return store->list_practice_sessions().first(); }
    QString file(const QString& name) const { return folder.file(name); }
};

// Runs against the locked store; gives the text of a dialog's error line when there is one.
using Action = std::function<QString(Fixture&, prompts::Script&)>;

// Makes the engine fail on a fresh database at `path` in a folder of its own.
using EngineFailure = std::function<void(const QString& path)>;

} // namespace

// QTest keeps column values in QVariant, which needs the function types registered before
// addColumn and QFETCH can use them. The macro specialises a Qt template and so stands outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(EngineFailure)

class TestStoreErrors : public QObject {
    Q_OBJECT

    std::optional<sqlite::ShortenedBusyTimeout> m_short_wait;

private Q_SLOTS:
    // Runs once before the first test, so the private settings are in place before a window is
    // built.
    void initTestCase() {
        testing::use_private_settings();
        // A refused operation waits for the lock this long instead of seconds.
        m_short_wait.emplace(20);
    }

    // Held in an optional so that the short wait spans all tests and ends here, not whenever the
    // test object is destroyed.
    void cleanupTestCase() { m_short_wait.reset(); }

    // A row's action has to take the lock itself, after any preparation that reads the store. With
    // in_error_line false, the action returns an empty string when all went well, and any other
    // text, such as "written", fails the row and is printed. With true, it returns the dialog's
    // error line, which must contain the lock message.
    void locked_store_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("in_error_line");

        // Wraps an action that needs nothing prepared. The scripted yes lets actions that ask for
        // confirmation, such as deleting a song, go on to the store instead of stopping at the
        // question. The inner lambda copies the action, because the row runs after this function
        // has returned.
        const auto window_row = [](const char* name, std::function<void(Fixture&)> action) {
            QTest::addRow("%s", name) << Action([action](Fixture& f, prompts::Script& script) {
                script.answers = {true};
                f.lock();
                action(f);
                return QString();
            }) << false;
        };

        // Refreshes of each page and of all of them.
        window_row("library", [](Fixture& f) { f.window->refresh_library(); });
        // A single letter makes a single change to the search text, which suits the demand in
        // locked_store for exactly one warning.
        window_row("library search",
                   [](Fixture& f) { QTest::keyClicks(f.window->library_search_field(), u"z"_s); });
        // QTabBar reports a change only if the index really differs, so the tab chosen here must
        // not be the current one.
        window_row("category tab",
                   [](Fixture& f) { f.window->category_tab_bar()->setCurrentIndex(1); });
        window_row("diary", [](Fixture& f) { f.window->refresh_diary(); });
        window_row("practice page", [](Fixture& f) { f.window->refresh_practice_page(); });
        window_row("progress page", [](Fixture& f) { f.window->refresh_progress_page(); });
        window_row("all pages", [](Fixture& f) { f.window->refresh_all(); });
        window_row("appearance", [](Fixture& f) { f.window->use_appearance(u"nussholz"_s); });

        // Actions on the pages.
        window_row("stage ticked", [](Fixture& f) {
            // Setting the check state alters the visible table before the store refuses the write.
            // The row passes only if the page puts the old tick back itself, since locked_store
            // compares the table before it refreshes anything.
            f.window->library_table()
                ->item(0, LibraryPage::FIRST_PROGRESS_COLUMN)
                ->setCheckState(Qt::Checked);
        });
        window_row("song deleted",
                   [](Fixture& f) { f.window->delete_song(f.piece, u"Zillertaler"_s); });
        window_row("diary entry deleted",
                   [](Fixture& f) { f.window->delete_practice_session(f.session, u"Teil A"_s); });
        // This row and the dialog rows after it expect a warning in place of the dialog. If one
        // opened all the same, the timer in locked_store would close it and the row would fail.
        window_row("new song dialog", [](Fixture& f) { f.window->open_new_song_dialog(); });
        window_row("song dialog", [](Fixture& f) { f.window->open_song_dialog(f.piece); });
        window_row("practice dialog", [](Fixture& f) { f.window->open_practice_dialog(); });
        window_row("practice dialog for a suggestion",
                   [](Fixture& f) { f.window->open_practice_dialog_for(f.part, 90); });
        window_row("practice dialog from the clock",
                   [](Fixture& f) { f.window->open_practice_dialog_with_duration(12); });
        window_row("diary entry edited", [](Fixture& f) {
            f.window->diary_page()->open_row(1, DiaryPage::SONG_COLUMN);
        });
        window_row("attachments window", [](Fixture& f) { f.window->open_attachments(f.piece); });

        // The file menu.
        QTest::addRow("backup") << Action([](Fixture& f, prompts::Script& script) {
            // The scripted path stands in for the file the user would pick. Finding a file there
            // afterwards means that something was written despite the lock, and the returned text
            // then fails the row.
            const QString target = f.file(u"sicherung.db"_s);
            script.paths = {target};
            f.lock();
            f.window->ask_for_backup();
            if (QFile::exists(target)) {
                qWarning("a backup was written from a locked store");
                return u"written"_s;
            }
            return QString();
        }) << false;
        QTest::addRow("restore") << Action([](Fixture& f, prompts::Script& script) {
            // The backup to restore from has to be made before the lock, because copying the store
            // reads it. The scripted yes answers the restore question, so the attempt gets as far
            // as the locked file.
            const QString backup = f.store->backup_to(f.file(u"alt.db"_s));
            script.paths = {backup};
            script.answers = {true};
            f.lock();
            f.window->ask_for_restore();
            return QString();
        }) << false;
        for (const char* name : {"diary export", "library export"}) {
            // The pointer is captured by value and stays valid for the later run, as it points to
            // a string literal.
            QTest::addRow("%s", name) << Action([name](Fixture& f, prompts::Script& script) {
                const QString target = f.file(u"export.csv"_s);
                script.paths = {target};
                f.lock();
                // Building a QByteArray makes this compare the characters; comparing name with the
                // literal directly would compare two addresses.
                if (QByteArray(name) == "diary export") {
                    f.window->ask_for_diary_export();
                } else {
                    f.window->ask_for_library_export();
                }
                return QFile::exists(target) ? u"written"_s : QString();
            }) << false;
        }

        // The editing dialogs show the failure in their error line and stay open.
        QTest::addRow("song saved") << Action([](Fixture& f, prompts::Script&) {
            // The song is loaded and the dialog built while the store is still free. Locking
            // earlier would make the set-up fail instead of save().
            NewSongDialog dialog(*f.store, f.window.get(), {.song = f.store->song(f.piece)});
            dialog.title_field()->setText(u"Zillertaler Polka"_s);
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("new song saved") << Action([](Fixture& f, prompts::Script&) {
            // Without a song in the options the dialog is for a new one, so this covers adding
            // where the row above covers changing.
            NewSongDialog dialog(*f.store, f.window.get());
            dialog.title_field()->setText(u"Neu"_s);
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("song deleted in its dialog")
            << Action([](Fixture& f, prompts::Script& script) {
                   // Deleting asks first; the yes takes it as far as the store, and the refusal
                   // must then land in the error line and not in a warning.
                   script.answers = {true};
                   NewSongDialog dialog(*f.store, f.window.get(), {.song = f.store->song(f.piece)});
                   f.lock();
                   dialog.delete_song();
                   return dialog.error_label()->text();
               })
            << true;
        QTest::addRow("piece searched in the song dialog")
            << Action([](Fixture& f, prompts::Script&) {
                   NewSongDialog dialog(*f.store, f.window.get(), {.song = f.store->song(f.part)});
                   f.lock();
                   // Typing here looks up pieces in the locked store. A failed lookup must not
                   // empty the chooser, or a later save could detach the part from its piece.
                   QTest::keyClicks(dialog.parent_search_field(), u"z"_s);
                   // The part keeps its piece.
                   if (dialog.parent_chooser()->currentData().toLongLong() != f.piece) {
                       // In this row an empty string means failure: it cannot contain the lock
                       // message, so the check in locked_store rejects it.
                       return QString();
                   }
                   return dialog.error_label()->text();
               })
            << true;
        QTest::addRow("practice saved") << Action([](Fixture& f, prompts::Script&) {
            // Opened with the part already given, so save() has a song to record against and
            // reaches the store.
            PracticeDialog dialog(*f.store, f.window.get(), {.song_id = f.part});
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("practice changed") << Action([](Fixture& f, prompts::Script&) {
            // stored_session() reads the store and therefore comes before the lock.
            PracticeDialog dialog(*f.store, f.window.get(), {.session = f.stored_session()});
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("practice deleted in its dialog")
            << Action([](Fixture& f, prompts::Script& script) {
                   script.answers = {true};
                   PracticeDialog dialog(*f.store, f.window.get(), {.session = f.stored_session()});
                   f.lock();
                   dialog.delete_entry();
                   return dialog.error_label()->text();
               })
            << true;

        // The attachments window warns.
        const auto section_row = [](const char* name,
                                    std::function<void(Fixture&, AttachmentSection&)> action) {
            QTest::addRow("%s", name) << Action([action](Fixture& f, prompts::Script& script) {
                script.answers = {true};
                AttachmentSection section(*f.store, f.piece);
                section.list()->setCurrentRow(0);
                f.lock();
                action(f, section);
                // The list still shows the attachment it showed.
                return section.list()->count() == 1 ? QString() : u"list emptied"_s;
            }) << false;
        };
        section_row("attachment list", [](Fixture&, AttachmentSection& s) { s.refresh(); });
        section_row("file attached", [](Fixture& f, AttachmentSection& s) {
            // The lock covers the database file alone, so an ordinary file can still be written
            // beside it. Attaching then fails at the store and not for want of a source file.
            write_file(f.file(u"noten.png"_s), "png");
            s.attach_file(f.file(u"noten.png"_s));
        });
        section_row("file linked", [](Fixture& f, AttachmentSection& s) {
            write_file(f.file(u"video.mp4"_s), "mp4");
            s.link_file(f.file(u"video.mp4"_s));
        });
        section_row("attachment opened", [](Fixture&, AttachmentSection& s) { s.show_selected(); });
        section_row("caption", [](Fixture&, AttachmentSection& s) {
            // The object has to stay alive through edit_caption(), which is why it is named; a
            // temporary would be gone before the call. It supplies "Seite 1" where a real prompt
            // would wait for typing.
            const attachments::ReplacedTextInput input(
                [](const QString&, const QString&, const QString&) {
                    return std::optional<QString>(u"Seite 1"_s);
                });
            s.edit_caption();
        });
        section_row("attachment removed",
                    [](Fixture&, AttachmentSection& s) { s.remove_selected(); });
    }

    // Order matters here: snapshots before the action, unlock before the file is read again, and
    // the table comparison before refresh_all(), which would reload the tables and hide a page
    // that had lost its content.
    void locked_store() {
        QFETCH(Action, action);
        QFETCH(bool, in_error_line);

        Fixture f;
        const QByteArray before = read_file(f.path);
        const QStringList library = table_state(f.window->library_table());
        const QStringList diary = table_state(f.window->diary_table());

        // A modal window opened by mistake would wait for a person; close it and remember.
        bool modal_opened = false;
        // A modal dialog runs its own event loop, in which this timer still fires, so the test
        // cannot hang there. It repeats every 200 ms and so also closes a second dialog that
        // follows the first.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&modal_opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal_opened = true;
                modal->close();
            }
        });
        watch.start(200);

        prompts::Script script;
        QString error_line;
        {
            // The inner block ends these scripted prompts before the second set is installed
            // further down. The script itself is declared outside, so what it recorded can still
            // be read.
            const prompts::ScriptedPrompts scripted(script);
            error_line = action(f, script);
        }
        // Releases the lock on behalf of the action, which never does so itself. If a check below
        // fails and returns early, nothing is left locked.
        f.unlock();
        QVERIFY(!modal_opened);

        const QStringList warnings = script.texts_of(Kind::Warning);
        if (in_error_line) {
            // contains() allows further words around the reason, but a failure shown in the dialog
            // must not be repeated as a warning.
            QVERIFY2(error_line.contains(LOCKED), qPrintable(error_line));
            QVERIFY(warnings.isEmpty());
        } else {
            QVERIFY2(error_line.isEmpty(), qPrintable(error_line));
            // Exactly one, also for actions that touch several pages: refreshing all of them
            // against the lock must give one warning, not one per page.
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(LOCKED), qPrintable(warnings.first()));
        }
        // An information message would report success for something that was refused.
        QVERIFY(script.texts_of(Kind::Information).isEmpty());

        // Compares the raw bytes, so even a write that leaves the visible rows alike would be
        // noticed.
        QCOMPARE(read_file(f.path), before);
        QCOMPARE(table_state(f.window->library_table()), library);
        QCOMPARE(table_state(f.window->diary_table()), diary);
        // With the lock gone, the window works on.
        prompts::Script after;
        const prompts::ScriptedPrompts scripted(after);
        // Shows that the refused action left the store's connection usable: the same window must
        // refresh with success and without a single message.
        QVERIFY(f.window->refresh_all());
        QVERIFY(after.shown.isEmpty());
    }

    void reasons_of_system_errors_data() {
        QTest::addColumn<int>("error_number");
        QTest::addColumn<QString>("reason");
        QTest::addRow("disk full") << ENOSPC << DISK_FULL;
        // Two numbers may share one sentence: for the player a used-up quota is the same as a full
        // disk.
        QTest::addRow("quota used up") << EDQUOT << DISK_FULL;
        QTest::addRow("access denied") << EACCES << NO_PERMISSION;
        QTest::addRow("not permitted") << EPERM << NO_PERMISSION;
        QTest::addRow("read-only disk") << EROFS << u"Der Datenträger ist schreibgeschützt."_s;
        QTest::addRow("folder") << EISDIR << IS_FOLDER;
        QTest::addRow("missing") << ENOENT << MISSING;
        QTest::addRow("file inside the path")
            << ENOTDIR << u"Ein Teil des Pfades ist eine Datei, kein Ordner."_s;
        QTest::addRow("name taken") << EEXIST << u"Dort liegt schon etwas mit diesem Namen."_s;
        QTest::addRow("input or output") << EIO << u"Lese- oder Schreibfehler des Datenträgers."_s;
        // EDOM has no sentence of its own and so tests the fallback, which names the number: where
        // EDOM is 33 the text ends in "(Code 33).".
        QTest::addRow("unnamed") << EDOM << u"Unbekannter Fehler (Code %1)."_s.arg(EDOM);
        // Zero means that no error was recorded, so it gets its own sentence and not the fallback
        // with "Code 0".
        QTest::addRow("no reason at all") << 0 << u"Das System nennt keinen Grund."_s;
    }

    void reasons_of_system_errors() {
        QFETCH(int, error_number);
        QFETCH(QString, reason);
        QCOMPARE(reasons::of_system_error(error_number), reason);
        // std::filesystem reports them in the system's category.
        if (error_number != 0) {
            // Zero is left out because an error_code holding 0 stands for success, not for a
            // failure with an unknown reason.
            QCOMPARE(reasons::of(std::error_code(error_number, std::system_category())), reason);
        }
    }

    void reasons_of_engine_codes_data() {
        QTest::addColumn<int>("code");
        // The second number is the system's error beside SQLite's code, with 0 for none. It can
        // add to the text or replace it: EACCES is appended to "cannot open", while ENOSPC takes
        // the place of the general input or output message.
        QTest::addColumn<int>("system_error");
        QTest::addColumn<QString>("reason");
        QTest::addRow("disk full") << SQLITE_FULL << 0 << DISK_FULL;
        QTest::addRow("read-only")
            << SQLITE_READONLY << 0 << u"Die Datenbank ist schreibgeschützt."_s;
        // An extended code carries its primary code in the low byte: 1032 & 0xFF is 8,
        // SQLITE_READONLY. Both must read the same.
        QTest::addRow("read-only, extended")
            << SQLITE_READONLY_DBMOVED << 0 << u"Die Datenbank ist schreibgeschützt."_s;
        QTest::addRow("busy") << SQLITE_BUSY << 0 << LOCKED;
        QTest::addRow("locked") << SQLITE_LOCKED << 0 << LOCKED;
        QTest::addRow("cannot open") << SQLITE_CANTOPEN << 0 << CANNOT_OPEN;
        QTest::addRow("cannot open, no permission")
            << SQLITE_CANTOPEN << EACCES << CANNOT_OPEN + u" "_s + NO_PERMISSION;
        QTest::addRow("input or output")
            << SQLITE_IOERR_WRITE << 0 << u"Lese- oder Schreibfehler des Datenträgers."_s;
        QTest::addRow("input or output, disk full") << SQLITE_IOERR_WRITE << ENOSPC << DISK_FULL;
        QTest::addRow("damaged") << SQLITE_CORRUPT << 0 << DAMAGED;
        QTest::addRow("not a database") << SQLITE_NOTADB << 0 << NOT_A_DATABASE;
        QTest::addRow("no permission") << SQLITE_PERM << 0 << NO_PERMISSION;
        QTest::addRow("no memory")
            << SQLITE_NOMEM << 0 << u"Der Arbeitsspeicher reicht nicht aus."_s;
        // The low byte of this code is SQLITE_IOERR, which would give the disk message. The
        // expected text is about memory, so the full code has to be looked at before it is cut
        // down to the primary one.
        QTest::addRow("no memory for input or output")
            << SQLITE_IOERR_NOMEM << 0 << u"Der Arbeitsspeicher reicht nicht aus."_s;
    }

    void reasons_of_engine_codes() {
        QFETCH(int, code);
        QFETCH(int, system_error);
        QFETCH(QString, reason);
        QCOMPARE(reasons::of_database(code, system_error), reason);
    }

    // What the player reads when the engine itself fails: the reason first, the engine's own
    // words only where they name more than its code.
    void engine_failures_reach_the_player_in_german_data() {
        QTest::addColumn<EngineFailure>("failure");
        QTest::addColumn<QString>("message");
        QTest::addRow("read-only connection") << EngineFailure([](const QString& path) {
            // The table is created through a writable connection that closes at the end of the
            // statement. Without it the insert would fail over a missing table or file and not
            // over read-only access.
            sqlite::Connection::open(path).execute("CREATE TABLE t (x)");
            sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly)
                .execute("INSERT INTO t VALUES (1)");
        }) << u"Die Datenbank ist schreibgeschützt."_s;
        QTest::addRow("text file") << EngineFailure([](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These bytes lack the header of an SQLite file. Opening alone need not read it, so
            // the SELECT forces the read that brings the error.
            file.write(QByteArray(4096, 'x'));
            file.close();
            sqlite::Connection::open(path).execute("SELECT * FROM sqlite_master");
        }) << NOT_A_DATABASE;
        QTest::addRow("missing folder") << EngineFailure([](const QString& path) {
            // SQLite can create a missing database file but not the folder around it, so the open
            // fails and the system's reason is added to the text.
            sqlite::Connection::open(QFileInfo(path).dir().filePath(u"fehlt/taktstube.db"_s));
        }) << CANNOT_OPEN + u" "_s + MISSING;
        QTest::addRow("folder") << EngineFailure([](const QString& path) {
            // Puts a folder where the database file should be, under the very name that is then
            // opened.
            QVERIFY(QDir().mkpath(path));
            sqlite::Connection::open(path);
        }) << CANNOT_OPEN + u" "_s + IS_FOLDER;
        QTest::addRow("unknown column")
            << EngineFailure([](const QString& path) {
                   // Preparing is enough, as SQLite resolves column names then. The code says no
                   // more than that there was an error, so this is the row where the engine's own
                   // words are expected in the text.
                   sqlite::Connection::open(path).prepare("SELECT nichts FROM sqlite_master");
               })
            << u"Die Datenbank meldet einen Fehler.\n\n(Meldung der Datenbank: no such column: "
               u"nichts)"_s;
    }

    // If nothing is thrown, shown stays empty and the comparison fails, so a failure that goes
    // unnoticed cannot pass.
    void engine_failures_reach_the_player_in_german() {
        QFETCH(EngineFailure, failure);
        QFETCH(QString, message);
        testing::TemporaryFolder folder;
        std::optional<QString> shown;
        try {
            failure(folder.file(u"taktstube.db"_s));
        } catch (...) {
            // Takes no argument and works on the exception being handled, so the call belongs
            // inside the catch block.
            shown = store_errors::current_message();
        }
        // A QVERIFY inside a row's lambda leaves just that lambda. This stops the test if the
        // set-up there has failed.
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(shown, std::optional<QString>(message));
    }

    void reasons_of_failed_file_calls() {
        // Every write to this device fails as on a full disk, which Qt calls "Unknown error".
        QFile full(u"/dev/full"_s);
        if (!full.open(QIODevice::WriteOnly)) {
            QSKIP("no /dev/full on this system");
        }
        // QFile buffers these 100 bytes, so the write itself may appear to succeed; the device
        // refuses them at flush().
        full.write(QByteArray(100, 'x'));
        // Cleared first, so that a value found afterwards comes from the flush and not from an
        // earlier call.
        errno = 0;
        QVERIFY(!full.flush());
        // Copied at once, because any later library call may overwrite errno before the reason is
        // worked out.
        const int after_flush = errno;
        QCOMPARE(reasons::of_file(full, after_flush), DISK_FULL);

        // Qt refuses to read a folder before the system could say why.
        testing::TemporaryFolder folder;
        QFile directory(folder.path());
        errno = 0;
        QVERIFY(!directory.open(QIODevice::ReadOnly));
        const int after_open = errno;
        // As the refusal comes from Qt, errno may still be 0 here; the reason must then be found
        // from the QFile itself.
        QCOMPARE(reasons::of_file(directory, after_open), IS_FOLDER);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its moc output has to be included below.
QTEST_MAIN(TestStoreErrors)
#include "test_store_errors.moc"
