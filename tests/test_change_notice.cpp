// SPDX-License-Identifier: GPL-3.0-or-later
// Every write that commits tells the store's listeners what it changed, once; a write that fails
// tells nothing.

#include "core/repository.h"
#include "test_support.h"

#include <QFile>
#include <QTest>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Runs single writes against a fresh SongRepository and checks which change flags a listener
// hears. Each data row pairs a write with its expected flags; the test builds a Fixture,
// subscribes, runs the write and compares the list of notices. Fixture seeds a piece, a session
// and an attachment so that edits and deletions have ids to aim at. Its members initialise in
// declaration order: the folder must come before the store, and the piece before the rows that
// carry its id.
struct Fixture {
    testing::TemporaryFolder folder;
    SongRepository store{folder.database_path()};
    qint64 piece = store.add_song({.title = u"Zillertaler"_s, .current_bpm = 90});
    qint64 session = store.add_practice_session({.song_id = piece,
                                                 .practiced_at = *LocalDateTime::from_iso(
                                                     u"2026-07-09T18:00"_s),
                                                 .duration_minutes = 20,
                                                 .practiced_bpm = 90});
    qint64 attachment = store.add_attachment(
        {.song_id = piece, .filename = u"griff.png"_s, .content = QByteArray("png")});
};

using Write = std::function<void(Fixture&)>;

} // namespace

// Lets Qt Test store the function in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(Write)

class TestChangeNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void writes_tell_what_they_changed_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<int>("expected"); // 0: no notice
        // Flags are stored as a plain int, so an empty set `{}` becomes the 0 that stands for no
        // notice.
        const auto row = [](const char* name, Write write, Changes what) {
            QTest::addRow("%s", name) << write << int(what.toInt());
        };
        row("piece added", [](Fixture& f) { f.store.add_song({.title = u"Polka"_s}); },
            Change::Songs);
        row("piece edited",
            [](Fixture& f) { f.store.update_song(f.piece, {.title = u"Neu"_s, .current_bpm = 90}); },
            Change::Songs);
        row("piece deleted", [](Fixture& f) { f.store.delete_song(f.piece); }, Change::Songs);
        row("stages ticked",
            [](Fixture& f) { f.store.update_song_progress(f.piece, {.melody = true}); },
            Change::Stages);
        row("tempo set", [](Fixture& f) { f.store.update_song_tempo(f.piece, 100); },
            Change::Stages);
        row("session added",
            [](Fixture& f) {
                f.store.add_practice_session(
                    {.song_id = f.piece,
                     .practiced_at = *LocalDateTime::from_iso(u"2026-07-10T18:00"_s),
                     .duration_minutes = 5,
                     .practiced_bpm = 90});
            },
            Change::Sessions);
        row("session deleted", [](Fixture& f) { f.store.delete_practice_session(f.session); },
            Change::Sessions);
        row("caption written",
            [](Fixture& f) { f.store.update_attachment_caption(f.attachment, u"Griffe"_s); },
            Change::Attachments);
        row("attachment removed", [](Fixture& f) { f.store.delete_attachment(f.attachment); },
            Change::Attachments);
        // Both calls count as one write here: the list must hold a single entry, so the backup has
        // to stay silent and the restore has to report once.
        row("restore",
            [](Fixture& f) {
                const QString backup = f.folder.file(u"sicherung.db"_s);
                f.store.backup_to(backup);
                f.store.restore_from(backup, f.folder.file(u"vorher.db"_s));
            },
            WHOLE_COLLECTION);
        // Refused before anything is written, or rolled back by the engine.
        row("empty attachment refused",
            [](Fixture& f) {
                f.store.add_attachment({.song_id = f.piece, .filename = u"leer.png"_s});
            },
            {});
        // The fixture holds a single piece, and 4711 is not its id.
        row("unknown piece refused",
            [](Fixture& f) { f.store.add_song({.title = u"Teil"_s, .parent_id = 4711}); }, {});
    }

    void writes_tell_what_they_changed() {
        QFETCH(Write, write);
        QFETCH(int, expected);
        Fixture fixture;
        QList<int> heard;
        // Subscribes only after the fixture is built, so its three seeding writes are not heard.
        const int listener =
            fixture.store.add_change_listener([&](Changes what) { heard.append(what.toInt()); });
        try {
            write(fixture);
        } catch (const std::exception&) {
            // A refusal is the point of those rows.
        }
        // The lambda holds a reference to `heard`, which is destroyed before the fixture, so it
        // must not stay registered.
        fixture.store.remove_change_listener(listener);
        // Comparing whole lists checks the number of notices as well as their flags: a repeated
        // notice fails, and so does an expected one lost to an exception swallowed above.
        QCOMPARE(heard, expected == 0 ? QList<int>{} : QList<int>{expected});
    }

    void a_removed_listener_hears_nothing() {
        Fixture fixture;
        int heard = 0;
        const int listener = fixture.store.add_change_listener([&](Changes) { ++heard; });
        fixture.store.remove_change_listener(listener);
        fixture.store.add_song({.title = u"Polka"_s});
        QCOMPARE(heard, 0);
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestChangeNotice)
#include "test_change_notice.moc"
