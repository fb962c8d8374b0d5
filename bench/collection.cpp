// SPDX-License-Identifier: GPL-3.0-or-later
#include "collection.h"

#include "core/repository.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::bench {

namespace {
// generate() puts four on each song, 50 songs apart, so 20 of them reach up to index 200 of
// song_ids.
constexpr int BIG_ATTACHMENTS = 20;
// Must stay a multiple of 4, because the buffer is filled in words of four bytes.
constexpr qsizetype BIG_SIZE = 5 * 1024 * 1024;
} // namespace

// Filled with plain SQL in one transaction: generating is not what is timed.
Collection generate(const QString& database_path, const QString& linked_folder, int session_count,
                    bool attachments) {
    // There is no CREATE TABLE here: the inserts below rely on the repository having set up the
    // tables, so it has to come before the connection is used.
    SongRepository store(database_path);
    sqlite::Connection connection = sqlite::Connection::open(database_path);
    connection.execute("PRAGMA foreign_keys = ON");
    sqlite::Transaction transaction(connection);
    // The fixed seed makes runs comparable. One sequence feeds sessions and attachments, so
    // another session count changes the attachments too.
    QRandomGenerator random(20261216);
    Collection collection;

    const QStringList words = {u"Polka"_s,  u"Walzer"_s, u"Landler"_s, u"Marsch"_s,
                               u"Alm"_s,    u"Rosen"_s,  u"Berg"_s,    u"Steirer"_s,
                               u"Jodler"_s, u"Bua"_s,    u"Ännchen"_s, u"Zither"_s};
    sqlite::Statement song = connection.prepare(
        "INSERT INTO songs (title, status, current_bpm, target_bpm, notes, melody, bass, "
        "melody_and_bass, memorized, error_free, parent_id, category) "
        "VALUES (?, 'Lerne ich', ?, 150, ?, ?, ?, 0, 0, ?, ?, ?)");
    // i counts pieces only, while the size counts pieces and their parts.
    for (int i = 0; collection.song_ids.size() < COLLECTION_SIZE; ++i) {
        // The two words advance at different speeds: 15 gives "Marsch Landler Nr. 15".
        const QString title =
            u"%1 %2 Nr. %3"_s.arg(words.at(i % words.size()), words.at((i / 7) % words.size()))
                .arg(i);
        const QString category = SONG_CATEGORIES.at(i % SONG_CATEGORIES.size());
        song.bind_all(title, 80 + i % 40, u"Notiz %1"_s.arg(i), i % 2 == 0, i % 3 == 0, i % 5 == 0,
                      std::optional<qint64>(), category);
        song.run();
        // SQLite takes no new values for a statement that has been run until it is reset.
        song.reset();
        // Read at once, because inserting the first part replaces this number.
        const qint64 piece = connection.last_insert_id();
        collection.song_ids.append(piece);
        // Pieces get 0, 1 or 2 parts in turn, so three pieces make six rows. The size check cuts
        // the last piece short: with a limit of 2,000, piece 1000 is the 2,000th row and loses its
        // part.
        for (int part = 0; part < i % 3 && collection.song_ids.size() < COLLECTION_SIZE; ++part) {
            song.bind_all(u"Teil %1"_s.arg(part + 1), 80, QString(), false, false, false,
                          std::optional<qint64>(piece), category);
            song.run();
            song.reset();
            collection.song_ids.append(connection.last_insert_id());
        }
    }

    sqlite::Statement session = connection.prepare(
        "INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, practiced_bpm, "
        "notes, melody, bass, melody_and_bass, memorized, error_free) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?)");
    const QDate first = TODAY.addYears(-5);
    const qint64 days = first.daysTo(TODAY);
    // A diary is written as the player practises: entries come in time order, and one in fifty
    // is entered a few days late.
    QList<LocalDateTime> times;
    times.reserve(session_count);
    for (int i = 0; i < session_count; ++i) {
        // The + 1 lets TODAY itself be drawn. Hours run from 6 to 22, as the upper bound is
        // excluded.
        times.append({first.addDays(random.bounded(days + 1)),
                      QTime(random.bounded(6, 23), random.bounded(60))});
    }
    std::sort(times.begin(), times.end());
    // Every 50th entry changes places with one 1 to 200 positions later. Near the end, where there
    // is no such entry, it stays.
    for (qsizetype i = 0; i < times.size(); i += 50) {
        const qsizetype later = i + 1 + random.bounded(200);
        if (later < times.size()) {
            std::swap(times[i], times[later]);
        }
    }
    for (int i = 0; i < session_count; ++i) {
        const LocalDateTime& when = times.at(i);
        // Gives 5 to 64 minutes and a tempo of 60 to 159.
        session.bind_all(collection.song_ids.at(random.bounded(COLLECTION_SIZE)),
                         when.to_iso_minutes(), 5 + random.bounded(60), 60 + random.bounded(100),
                         i % 4 == 0 ? u"sauber gespielt"_s : QString(), i % 2 == 0, i % 9 == 0);
        session.run();
        session.reset();
        collection.session_ids.append(connection.last_insert_id());
    }

    sqlite::Statement attachment = connection.prepare(
        "INSERT INTO attachments (song_id, filename, caption, added_at, content, source_path) "
        "VALUES (?, ?, '', ?, ?, ?)");
    collection.song_with_big_attachments = collection.song_ids.at(0);
    // The big ones go to songs 0, 50, 100, 150 and 200, the others to random songs among the first
    // 400. With attachments false the loop is skipped entirely.
    for (int i = 0; attachments && i < ATTACHMENT_COUNT; ++i) {
        // The big ones sit on five songs, four each; the first of them is listed below.
        const qint64 owner = i < BIG_ATTACHMENTS ? collection.song_ids.at((i / 4) * 50)
                                                 : collection.song_ids.at(random.bounded(400));
        // Nine days apart, 200 attachments span 1,791 days and so stay within the five years.
        const QString added =
            LocalDateTime{first.addDays(i * 9), QTime(12, 0, i % 60)}.to_iso_seconds();
        // Each attachment has either content or a source path, never both.
        std::optional<QByteArray> content;
        QString source_path;
        if (i < BIG_ATTACHMENTS) {
            // Left uninitialized because the loop overwrites every byte.
            QByteArray bytes(BIG_SIZE, Qt::Uninitialized);
            for (qsizetype b = 0; b < bytes.size(); b += 4) {
                const quint32 word = random.generate();
                std::memcpy(bytes.data() + b, &word, 4);
            }
            content = bytes;
        } else if (i % 3 == 0) {
            source_path = QDir(linked_folder).filePath(u"video-%1.mp4"_s.arg(i));
            QFile file(source_path);
            // Creates the file but no folder, so linked_folder must exist already.
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, 'v'));
        } else {
            content = QByteArray(30000, char('a' + i % 26));
        }
        attachment.bind_all(owner, u"anhang-%1"_s.arg(i), added, content, source_path);
        attachment.run();
        attachment.reset();
    }
    // Must come after the last insert: SQLite discards an open transaction when its connection
    // closes.
    transaction.commit();
    return collection;
}

// Reads the Linux load file; where it cannot be opened, a question mark stands in and the
// benchmark goes on.
QString load_average() {
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        return u"load ?"_s;
    }
    // The first three fields are the averages over 1, 5 and 15 minutes. value() yields an empty
    // text for a missing field, where at() would fail.
    const QList<QByteArray> fields = file.readAll().split(' ');
    return u"load %1 %2 %3"_s.arg(QString::fromLatin1(fields.value(0)),
                                  QString::fromLatin1(fields.value(1)),
                                  QString::fromLatin1(fields.value(2)));
}

} // namespace taktstube::bench
