// Every page's actions against a store that another program holds locked: the program stays
// alive, says why, writes nothing and keeps showing what it showed.

#include "app/attachments.h"
#include "app/main_window.h"
#include "app/practice_dialog.h"
#include "app/prompts.h"
#include "app/song_dialog.h"
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using prompts::Kind;

namespace {

const QString LOCKED = u"database is locked"_s;

using testing::read_file;

void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// What a table shows: every cell's text and tick.
QStringList table_state(const QTableWidget* table) {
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
    testing::TemporaryFolder folder;
    QString path = folder.database_path();
    std::unique_ptr<SongRepository> store = std::make_unique<SongRepository>(path);
    qint64 piece = store->add_song({.title = u"Zillertaler"_s,
                                    .status = u"Lerne ich"_s,
                                    .current_bpm = 90,
                                    .target_bpm = 140,
                                    .category = u"Polka"_s});
    qint64 part = store->add_song({.title = u"Teil A"_s,
                                   .current_bpm = 80,
                                   .target_bpm = 120,
                                   .parent_id = piece,
                                   .category = u"Polka"_s});
    qint64 session = store->add_practice_session({.song_id = part,
                                                  .practiced_at = LocalDateTime::now().to_minute(),
                                                  .duration_minutes = 20,
                                                  .practiced_bpm = 85});
    qint64 attachment = store->add_attachment(
        {.song_id = piece, .filename = u"griff.png"_s, .content = QByteArray("png")});
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(*store);
    // Pages out of view are filled when first shown: show each once, as a player would have.
    bool every_page_shown = [this] {
        QTabWidget* tabs = window->page_tabs();
        for (int index = tabs->count() - 1; index >= 0; --index) {
            tabs->setCurrentIndex(index);
        }
        return true;
    }();
    std::optional<sqlite::Connection> holder;

    void lock() {
        holder.emplace(sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite));
        holder->execute("BEGIN EXCLUSIVE");
    }
    void unlock() { holder.reset(); }

    PracticeSession stored_session() const { return store->list_practice_sessions().first(); }
    QString file(const QString& name) const { return folder.file(name); }
};

// Runs against the locked store; gives the text of a dialog's error line when there is one.
using Action = std::function<QString(Fixture&, prompts::Script&)>;

} // namespace

Q_DECLARE_METATYPE(Action)

class TestStoreErrors : public QObject {
    Q_OBJECT

    std::optional<sqlite::ShortenedBusyTimeout> m_short_wait;

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        // A refused operation waits for the lock this long instead of seconds.
        m_short_wait.emplace(20);
    }

    void cleanupTestCase() { m_short_wait.reset(); }

    void locked_store_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("in_error_line");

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
        window_row("library search",
                   [](Fixture& f) { QTest::keyClicks(f.window->library_search_field(), u"z"_s); });
        window_row("category tab",
                   [](Fixture& f) { f.window->category_tab_bar()->setCurrentIndex(1); });
        window_row("diary", [](Fixture& f) { f.window->refresh_diary(); });
        window_row("practice page", [](Fixture& f) { f.window->refresh_practice_page(); });
        window_row("progress page", [](Fixture& f) { f.window->refresh_progress_page(); });
        window_row("all pages", [](Fixture& f) { f.window->refresh_all(); });
        window_row("appearance", [](Fixture& f) { f.window->use_appearance(u"nussholz"_s); });

        // Actions on the pages.
        window_row("stage ticked", [](Fixture& f) {
            f.window->library_table()
                ->item(0, MainWindow::LIBRARY_FIRST_PROGRESS_COLUMN)
                ->setCheckState(Qt::Checked);
        });
        window_row("song deleted",
                   [](Fixture& f) { f.window->delete_song(f.piece, u"Zillertaler"_s); });
        window_row("diary entry deleted",
                   [](Fixture& f) { f.window->delete_practice_session(f.session, u"Teil A"_s); });
        window_row("new song dialog", [](Fixture& f) { f.window->open_new_song_dialog(); });
        window_row("song dialog", [](Fixture& f) { f.window->open_song_dialog(f.piece); });
        window_row("practice dialog", [](Fixture& f) { f.window->open_practice_dialog(); });
        window_row("practice dialog for a suggestion",
                   [](Fixture& f) { f.window->open_practice_dialog_for(f.part, 90); });
        window_row("practice dialog from the clock",
                   [](Fixture& f) { f.window->open_practice_dialog_with_duration(12); });
        window_row("diary entry edited", [](Fixture& f) {
            f.window->open_edit_practice_dialog(1, MainWindow::DIARY_SONG_COLUMN);
        });
        window_row("attachments window", [](Fixture& f) { f.window->open_attachments(f.piece); });

        // The file menu.
        QTest::addRow("backup") << Action([](Fixture& f, prompts::Script& script) {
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
            const QString backup = f.store->backup_to(f.file(u"alt.db"_s));
            script.paths = {backup};
            script.answers = {true};
            f.lock();
            f.window->ask_for_restore();
            return QString();
        }) << false;
        for (const char* name : {"diary export", "library export"}) {
            QTest::addRow("%s", name) << Action([name](Fixture& f, prompts::Script& script) {
                const QString target = f.file(u"export.csv"_s);
                script.paths = {target};
                f.lock();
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
            NewSongDialog dialog(*f.store, f.window.get(), {.song = f.store->song(f.piece)});
            dialog.title_field()->setText(u"Zillertaler Polka"_s);
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("new song saved") << Action([](Fixture& f, prompts::Script&) {
            NewSongDialog dialog(*f.store, f.window.get());
            dialog.title_field()->setText(u"Neu"_s);
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("song deleted in its dialog")
            << Action([](Fixture& f, prompts::Script& script) {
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
                   QTest::keyClicks(dialog.parent_search_field(), u"z"_s);
                   // The part keeps its piece.
                   if (dialog.parent_chooser()->currentData().toLongLong() != f.piece) {
                       return QString();
                   }
                   return dialog.error_label()->text();
               })
            << true;
        QTest::addRow("practice saved") << Action([](Fixture& f, prompts::Script&) {
            PracticeDialog dialog(*f.store, f.window.get(), {.song_id = f.part});
            f.lock();
            dialog.save();
            return dialog.error_label()->text();
        }) << true;
        QTest::addRow("practice changed") << Action([](Fixture& f, prompts::Script&) {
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
            write_file(f.file(u"noten.png"_s), "png");
            s.attach_file(f.file(u"noten.png"_s));
        });
        section_row("file linked", [](Fixture& f, AttachmentSection& s) {
            write_file(f.file(u"video.mp4"_s), "mp4");
            s.link_file(f.file(u"video.mp4"_s));
        });
        section_row("attachment opened", [](Fixture&, AttachmentSection& s) { s.show_selected(); });
        section_row("caption", [](Fixture&, AttachmentSection& s) {
            const attachments::ReplacedTextInput input(
                [](const QString&, const QString&, const QString&) {
                    return std::optional<QString>(u"Seite 1"_s);
                });
            s.edit_caption();
        });
        section_row("attachment removed",
                    [](Fixture&, AttachmentSection& s) { s.remove_selected(); });
    }

    void locked_store() {
        QFETCH(Action, action);
        QFETCH(bool, in_error_line);

        Fixture f;
        const QByteArray before = read_file(f.path);
        const QStringList library = table_state(f.window->library_table());
        const QStringList diary = table_state(f.window->diary_table());

        // A modal window opened by mistake would wait for a person; close it and remember.
        bool modal_opened = false;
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
            const prompts::ScriptedPrompts scripted(script);
            error_line = action(f, script);
        }
        f.unlock();
        QVERIFY(!modal_opened);

        const QStringList warnings = script.texts_of(Kind::Warning);
        if (in_error_line) {
            QVERIFY2(error_line.contains(LOCKED), qPrintable(error_line));
            QVERIFY(warnings.isEmpty());
        } else {
            QVERIFY2(error_line.isEmpty(), qPrintable(error_line));
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(LOCKED), qPrintable(warnings.first()));
        }
        QVERIFY(script.texts_of(Kind::Information).isEmpty());

        QCOMPARE(read_file(f.path), before);
        QCOMPARE(table_state(f.window->library_table()), library);
        QCOMPARE(table_state(f.window->diary_table()), diary);
        // With the lock gone, the window works on.
        prompts::Script after;
        const prompts::ScriptedPrompts scripted(after);
        QVERIFY(f.window->refresh_all());
        QVERIFY(after.shown.isEmpty());
    }
};

QTEST_MAIN(TestStoreErrors)
#include "test_store_errors.moc"
