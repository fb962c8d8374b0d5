// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>

namespace taktstube::media {

enum class MediaKind { IMAGE, AUDIO, VIDEO, OTHER };

// One value per kind, looked up by the kind itself.
template <typename T> struct PerKind {
    std::array<T, 4> values;
    constexpr const T& operator[](MediaKind kind) const {
        return values[static_cast<std::size_t>(kind)];
    }
};

inline const QStringList IMAGE_SUFFIXES = {
    QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
    QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp"),
};
inline const QStringList AUDIO_SUFFIXES = {
    QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".m4a"),
    QStringLiteral(".aac"), QStringLiteral(".ogg"), QStringLiteral(".flac"),
};
inline const QStringList VIDEO_SUFFIXES = {
    QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
    QStringLiteral(".avi"), QStringLiteral(".mkv"), QStringLiteral(".webm"),
};
inline const QString PDF_SUFFIX = QStringLiteral(".pdf");
// Every PDF file begins with these bytes.
inline const QByteArray PDF_MAGIC = QByteArrayLiteral("%PDF-");

// The word the windows show for each kind.
inline const PerKind<QString> KIND_WORDS{{
    QStringLiteral("Bild"),
    QStringLiteral("Tonaufnahme"),
    QStringLiteral("Video"),
    QStringLiteral("Datei"),
}};
// Names of the generated line icons.
inline const PerKind<QString> KIND_ICONS{{
    QStringLiteral("image"),
    QStringLiteral("audio"),
    QStringLiteral("video"),
    QStringLiteral("file"),
}};
// Heads the media player's window title.
inline const PerKind<QString> KIND_SYMBOLS{{
    QStringLiteral("\U0001F5BC"),
    QStringLiteral("\U0001F3B5"),
    QStringLiteral("\U0001F3AC"),
    QStringLiteral("\U0001F4C4"),
}};

inline constexpr qint64 MEGABYTE = 1024 * 1024;
// Up to these sizes a file is embedded in the database; larger ones are linked.
inline constexpr PerKind<qint64> SIZE_LIMITS{{
    20 * MEGABYTE,
    40 * MEGABYTE,
    50 * MEGABYTE,
    20 * MEGABYTE,
}};

inline const QString TEMPORARY_PREFIX = QStringLiteral("taktstube-");
// Name of a temporary copy whose attachment has no usable file name.
inline const QString FALLBACK_NAME = QStringLiteral("anhang");

// ".pdf" for "Noten/Stück.PDF": lower case, of the last path component ("/" or "\\"), empty
// without a dot inside the name. The one rule that decides a file's kind.
QString suffix_of(const QString& name);
MediaKind kind_for(const QString& name);
bool is_playable(const QString& name);
bool is_pdf(const QString& name);
// A PDF or a picture: what the sheet-music window shows.
bool is_sheet_music(const QString& name);
qint64 size_limit(MediaKind kind);
bool fits_into_database(const QString& name, qint64 size);

// "1,2 MB" from one megabyte on (halves to even on the exact value), else "{n} KB", at least 1.
QString format_size(qint64 size);

// "{label} (*.a *.b)".
QString _suffix_filter(const QString& label, const QStringList& suffixes);
QString file_dialog_filter();

// Whether the file at `path` may go to the system's PDF viewer: a regular file (links followed)
// whose name ends in ".pdf", that begins like every PDF and is not marked executable. Anything
// else could make the system run a program or a desktop entry that merely carries a PDF's name.
bool can_hand_over(const QString& path);

// A copy of an attachment's bytes in a fresh directory of its own, readable by the user only.
// The owner removes it with cleanup(); destroying the object leaves the files in place, since an
// outside viewer may still hold them.
class TemporaryMedia {
public:
    // Throws FileError when the directory or the file cannot be written; nothing is left then.
    TemporaryMedia(const QByteArray& content, const QString& filename);

    const QString& directory() const { return m_directory; }
    const QString& path() const { return m_path; }

    // Removes the directory with everything in it; errors are ignored, a second call is harmless.
    void cleanup() const;
    bool exists() const;

private:
    QString m_directory;
    QString m_path;
};

} // namespace taktstube::media
