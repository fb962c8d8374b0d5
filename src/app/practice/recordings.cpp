// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/recordings.h"

#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/practice/recording_piece_dialog.h"
#include "core/file_error.h"
#include "core/media.h"
#include "core/repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::recordings {

namespace {

// Turns finished or interrupted recordings into attachments of a piece. The two short keep()
// overloads differ only in how the FLAC file gets written and share the first one, which writes
// the file, then embeds or links it. offer_unfinished() goes through what an earlier run left in
// the folder and sends what the user wants to keep down the same path.
const QString NOT_ATTACHED = u"%1 Die Aufnahme liegt unter: %2"_s;
const QString UNFINISHED_TITLE = u"Unfertige Aufnahme"_s;
const QString UNFINISHED_TEXT =
    u"Die Aufnahme vom %1 um %2 Uhr (%3) wurde nicht fertig gespeichert, weil Taktstube dabei "
    u"beendet wurde. Möchtest Du sie behalten? Mit „Nein“ wird sie verworfen."_s;

// A second recording of the same minute gets a number instead of replacing the first.
QString free_path(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QFileInfo plain(name);
    QString path = dir.filePath(name);
    // Counting starts at 2, as the unnumbered file is the first: with "A.flac" and "A (2).flac"
    // present, the result is "A (3).flac".
    for (int number = 2; QFileInfo::exists(path); ++number) {
        path = dir.filePath(
            u"%1 (%2).%3"_s.arg(plain.completeBaseName()).arg(number).arg(plain.suffix()));
    }
    return path;
}

} // namespace

QString length_text(qint64 seconds) {
    // Minutes are not split into hours: 3725 seconds give 3725 / 60 = 62 and 3725 % 60 = 5, padded
    // to "62:05".
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString file_name(const LocalDateTime& started, int bpm) {
    return u"Aufnahme %1 %2 – %3 BPM.flac"_s
        .arg(started.date.toString(u"dd.MM.yyyy"_s), started.time.toString(u"HH:mm"_s))
        .arg(bpm);
}

QString folder_of(const SongRepository& repository) {
    return QFileInfo(repository.database_path()).absoluteDir().filePath(FOLDER_NAME);
}

qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            const recording::RecordingInfo& info,
            const std::function<void(const QString& path)>& finish) {
    const QString name = file_name(info.started, info.bpm);
    const QString path = free_path(folder, name);
    // Outside the try block, so an error while writing reaches the caller unchanged instead of
    // naming a file that may not be there.
    finish(path);
    const QFileInfo written(path);
    try {
        // Too large to embed: the file itself stays in the folder for good and the database only
        // points to it.
        if (!media::fits_into_database(name, written.size())) {
            return repository.link_attachment({.song_id = song_id,
                                               .source_path = written.absoluteFilePath(),
                                               .caption = {},
                                               .added_at = std::nullopt});
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw FileError(file.errorString());
        }
        const QByteArray content = file.readAll();
        // Closed before the removal below, because Windows does not delete a file that is still
        // open.
        file.close();
        // The attachment takes the plain name even if the file on disk got a number, which is only
        // needed against clashes in the folder.
        const qint64 id = repository.add_attachment({.song_id = song_id,
                                                     .filename = name,
                                                     .content = content,
                                                     .caption = {},
                                                     .added_at = std::nullopt});
        // In the database now; the file was only the way there.
        QFile::remove(path);
        return id;
    } catch (...) {
        // Whatever went wrong, the FLAC file is still on disk, so the new message adds its path to
        // the original one.
        throw FileError(
            NOT_ATTACHED.arg(store_errors::current_message(), QDir::toNativeSeparators(path)));
    }
}

qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            recording::RecordingWriter& writer) {
    return keep(repository, song_id, folder, writer.info(),
                [&writer](const QString& path) { writer.finish(path); });
}

qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            const recording::UnfinishedRecording& unfinished) {
    return keep(repository, song_id, folder, unfinished.info,
                [&unfinished](const QString& path) { recording::recover(unfinished, path); });
}

void offer_unfinished(QWidget* parent, SongRepository& repository) {
    const QString folder = folder_of(repository);
    for (const recording::UnfinishedRecording& unfinished : recording::list_unfinished(folder)) {
        // It would have been thrown away on stopping.
        if (recording::shorter_than_a_bar(unfinished.info.beats, unfinished.frames)) {
            recording::discard(unfinished);
            continue;
        }
        // Whole seconds, the rest is dropped: 1,852,200 frames at 44,100 per second make 42, shown
        // as "0:42". A sample rate of 0 is raised to 1 to avoid dividing by zero.
        const qint64 seconds = unfinished.frames / std::max(1, unfinished.info.sample_rate);
        if (!prompts::ask(
                parent, UNFINISHED_TITLE,
                UNFINISHED_TEXT.arg(unfinished.info.started.date.toString(u"dd.MM.yyyy"_s),
                                    unfinished.info.started.time.toString(u"HH:mm"_s),
                                    length_text(seconds)),
                prompts::Default::Yes)) {
            recording::discard(unfinished);
            continue;
        }
        // The piece it was begun for, unless that has gone since.
        const qint64 begun_for = unfinished.info.song_id.value_or(0);
        bool still_there = false;
        QList<Song> songs;
        // If the store cannot be read, the loop ends here, and this recording and those after it
        // are left undiscarded. The song list is loaded only when the chooser will need it.
        if (!store_errors::warn_on_failure(parent, UNFINISHED_TITLE, [&] {
                still_there = begun_for > 0 && repository.song(begun_for).has_value();
                if (!still_there)
                    songs = repository.list_songs();
            }))
            return;
        qint64 song_id = begun_for;
        if (!still_there) {
            RecordingPieceDialog chooser(songs, parent);
            // Cancelling the chooser is not a "no" to keeping: nothing is discarded, and the loop
            // goes on to the next recording.
            if (chooser.exec() != QDialog::Accepted || !chooser.chosen_song_id())
                continue;
            song_id = *chooser.chosen_song_id();
        }
        // A failure is shown for this recording alone; the remaining ones are still offered.
        store_errors::warn_on_failure(parent, UNFINISHED_TITLE,
                                      [&] { keep(repository, song_id, folder, unfinished); });
    }
}

} // namespace taktstube::recordings
