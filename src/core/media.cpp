// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/media.h"

#include "core/error_reasons.h"
#include "core/file_error.h"
#include "core/temporary_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::media {

namespace {

const QString IMAGES_AND_MEDIA_LABEL = u"Griffschrift, Bilder, Musik und Videos"_s;
const QString SHEETS_LABEL = u"Griffschrift (PDF)"_s;
const QString IMAGES_LABEL = u"Bilder"_s;
const QString MUSIC_LABEL = u"Musik"_s;
const QString VIDEOS_LABEL = u"Videos"_s;
const QString ALL_FILES_LABEL = u"Alle Dateien"_s;
const QString FILTER_SEPARATOR = u";;"_s;

const QString TEMPORARY_COPY_FAILED =
    u"Die vorübergehende Kopie von „%1“ ließ sich nicht anlegen: %2"_s;
const QString TEMPORARY_FOLDER_MISSING = u"Der Ordner für vorübergehende Dateien fehlt."_s;

// Names may come from Windows, so both "/" and "\" separate folders.
QString last_component(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.sliced(cut + 1);
}

// "." and ".." would point at a folder rather than a file inside the copy's own directory.
QString copy_name(const QString& filename) {
    QString component = last_component(filename);
    if (component.isEmpty() || component == u"."_s || component == u".."_s) {
        return FALLBACK_NAME;
    }
    // The file system would end the name at a NUL ("evil.sh\0.pdf" would be written as
    // "evil.sh"): the copy must carry the suffix its kind was judged by.
    for (QChar& c : component) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u'_';
        }
    }
    return component;
}

} // namespace

// From the last dot on, unless that dot is the component's first or last character.
QString suffix_of(const QString& name) {
    const QString component = last_component(name);
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot <= 0 || dot == component.size() - 1) {
        return {};
    }
    return component.sliced(dot).toLower();
}

MediaKind kind_for(const QString& name) {
    const QString suffix = suffix_of(name);
    if (suffix.isEmpty()) {
        return MediaKind::OTHER;
    }
    if (IMAGE_SUFFIXES.contains(suffix)) {
        return MediaKind::IMAGE;
    }
    if (AUDIO_SUFFIXES.contains(suffix)) {
        return MediaKind::AUDIO;
    }
    if (VIDEO_SUFFIXES.contains(suffix)) {
        return MediaKind::VIDEO;
    }
    return MediaKind::OTHER;
}

bool is_playable(const QString& name) {
    const MediaKind kind = kind_for(name);
    return kind == MediaKind::AUDIO || kind == MediaKind::VIDEO;
}

bool is_pdf(const QString& name) {
    return suffix_of(name) == PDF_SUFFIX;
}

bool is_sheet_music(const QString& name) {
    return is_pdf(name) || kind_for(name) == MediaKind::IMAGE;
}

qint64 size_limit(MediaKind kind) {
    return SIZE_LIMITS[kind];
}

bool fits_into_database(const QString& name, qint64 size) {
    return size <= size_limit(kind_for(name));
}

QString format_size(qint64 size) {
    if (size >= MEGABYTE) {
        // Tenths of a megabyte, rounded on the exact quotient: floating point would misjudge ties.
        const qint64 scaled = size * 10;
        qint64 tenths = scaled / MEGABYTE;
        const qint64 twice_rest = (scaled % MEGABYTE) * 2;
        if (twice_rest > MEGABYTE || (twice_rest == MEGABYTE && tenths % 2 == 1)) {
            ++tenths;
        }
        return u"%1,%2 MB"_s.arg(tenths / 10).arg(tenths % 10);
    }
    return u"%1 KB"_s.arg(std::max<qint64>(1, size / 1024));
}

QString _suffix_filter(const QString& label, const QStringList& suffixes) {
    QStringList patterns;
    patterns.reserve(suffixes.size());
    for (const QString& suffix : suffixes) {
        patterns.append(u"*"_s + suffix);
    }
    return u"%1 (%2)"_s.arg(label, patterns.join(u' '));
}

QString file_dialog_filter() {
    const QStringList filters = {
        _suffix_filter(IMAGES_AND_MEDIA_LABEL,
                       QStringList{PDF_SUFFIX} + IMAGE_SUFFIXES + AUDIO_SUFFIXES + VIDEO_SUFFIXES),
        _suffix_filter(SHEETS_LABEL, {PDF_SUFFIX}),
        _suffix_filter(IMAGES_LABEL, IMAGE_SUFFIXES),
        _suffix_filter(MUSIC_LABEL, AUDIO_SUFFIXES),
        _suffix_filter(VIDEOS_LABEL, VIDEO_SUFFIXES),
        _suffix_filter(ALL_FILES_LABEL, {u".*"_s}),
    };
    return filters.join(FILTER_SEPARATOR);
}

TemporaryMedia::TemporaryMedia(const QByteArray& content, const QString& filename) {
    const QString name = copy_name(filename);
    // Qt answers a missing temporary folder with an empty path, which would put the copy into
    // the root folder.
    const QString temporary_folder = QDir::tempPath();
    if (temporary_folder.isEmpty()) {
        throw FileError(TEMPORARY_COPY_FAILED.arg(name, TEMPORARY_FOLDER_MISSING));
    }
    // Qt's texts of failures are English: errno, read right after each call, gives the reason.
    errno = 0;
    QTemporaryDir directory(temporary_folder + u'/' + TEMPORARY_PREFIX + u"XXXXXX"_s);
    if (!directory.isValid()) {
        const int error_number = errno;
        throw FileError(TEMPORARY_COPY_FAILED.arg(name, reasons::of_system_error(error_number)));
    }
    // A later start clears the folder away should this program be killed.
    temporary_folders::hold(directory.path());
    const auto fail = [&](const QString& reason) {
        temporary_folders::release(directory.path());
        directory.remove();
        throw FileError(TEMPORARY_COPY_FAILED.arg(name, reason));
    };
    // The copy may be a private recording: nobody else on the machine gets to read it.
    if (!QFile::setPermissions(directory.path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(u"Die Zugriffsrechte des Ordners ließen sich nicht setzen."_s);
    }
    const QString path = QDir(directory.path()).filePath(name);
    QSaveFile file(path);
    const auto fail_to_write = [&] {
        const int error_number = errno;
        const QString reason = reasons::of_file(file, error_number);
        file.cancelWriting();
        fail(reason);
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        fail_to_write();
    }
    // Flushed before the commit, so that errno still tells why the bytes did not fit.
    errno = 0;
    if (file.write(content) != content.size() || !file.flush()) {
        fail_to_write();
    }
    errno = 0;
    if (!file.commit()) {
        fail_to_write();
    }
    directory.setAutoRemove(false);
    m_directory = directory.path();
    m_path = path;
}

bool can_hand_over(const QString& path) {
    // Where a link points decides what the system would open.
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    if (!file.isFile() || file.isExecutable() || !is_pdf(file.fileName())) {
        return false;
    }
    QFile content(file.filePath());
    return content.open(QIODevice::ReadOnly) && content.read(PDF_MAGIC.size()) == PDF_MAGIC;
}

void TemporaryMedia::cleanup() const {
    // An empty QDir would mean the working directory.
    if (!m_directory.isEmpty()) {
        temporary_folders::release(m_directory);
        QDir(m_directory).removeRecursively();
    }
}

bool TemporaryMedia::exists() const {
    return QFileInfo(m_path).isFile();
}

} // namespace taktstube::media
