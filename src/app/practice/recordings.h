// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/recording_file.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace taktstube {

class SongRepository;

// Recordings made against the metronome are kept with their piece: embedded in the database
// where they fit, else written into the data folder and linked.
namespace recordings {

inline const QString FOLDER_NAME = QStringLiteral("Aufnahmen");
inline const QString FOLDER_MISSING =
    QStringLiteral("Der Ordner für Aufnahmen lässt sich nicht anlegen: %1");

// "0:42", "12:05": how long a recording runs.
QString length_text(qint64 seconds);
// "Aufnahme 17.12.2026 14:05 – 120 BPM.flac"
QString file_name(const LocalDateTime& started, int bpm);
// The data folder's "Aufnahmen", beside the database; where running recordings keep their
// hidden files and recordings too large for the database stay.
QString folder_of(const SongRepository& repository);

// Writes the recording as a FLAC file into `folder` through `finish` (given the file's path)
// and attaches it to `song_id`. Returns the attachment's id. Fails with FileError when the file
// cannot be written (the recording's hidden files stay), or with the store's error, in which
// case the FLAC file stays in the folder and the message says where.
qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            const recording::RecordingInfo& info,
            const std::function<void(const QString& path)>& finish);
qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            recording::RecordingWriter& writer);
qint64 keep(SongRepository& repository, qint64 song_id, const QString& folder,
            const recording::UnfinishedRecording& unfinished);

// Asks about each recording a previous run did not finish: kept with its piece (the one it was
// begun for, else the player's choice) or thrown away. Ones shorter than a bar go unasked.
void offer_unfinished(QWidget* parent, SongRepository& repository);

} // namespace recordings
} // namespace taktstube
