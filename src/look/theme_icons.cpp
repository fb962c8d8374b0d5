// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/temporary_folders.h"
#include "look/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QTemporaryDir>
#include <memory>

namespace taktstube::theme {

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a set of SVG drawings into icon files in a temporary folder, one file per drawing and
// colour. The templates keep "{colour}" as a marker; _icon_url() checks name and colour, makes the
// folder on first need, fills the marker in and writes the file unless it is already there.
// icon_path() hands out the resulting path, and icon() builds on it with a table of loaded QIcons.
// The folder and that table are shared state without a lock, so calls belong on one thread.
// remove_icon_folder() ends the folder's life, and a later request starts a new one.
QString svg(int width, int height, const QString& elements) {
    return uR"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2" viewBox="0 0 %1 %2">)"_s
               .arg(width)
               .arg(height) +
           elements + u"</svg>\n"_s;
}

// Stroke attributes shared by the drawings.
const QString STROKE = uR"(fill="none" stroke="{colour}")"_s;
// These strings must be defined above ICON_TEMPLATES: its initialiser calls path() and reads them,
// and objects in one source file are initialised from top to bottom.
const QString ROUND = uR"(stroke-linecap="round" stroke-linejoin="round")"_s;
// For strokes whose ends show, such as the pendulum of the metronome.
const QString ROUND_CAPS = uR"(stroke-linecap="round")"_s;
// For strokes whose corners show, such as the triangle of the warning.
const QString ROUND_JOINS = uR"(stroke-linejoin="round")"_s;

// Gives one path element that still holds "{colour}" from STROKE. The three values go in with a
// single arg() call, so no inserted text is searched for place markers again. The width is text so
// that it appears in the file exactly as written.
QString path(const QString& d, const QString& width, const QString& extra = {}) {
    QString element = uR"(<path d="%1" %2 stroke-width="%3")"_s.arg(d, STROKE, width);
    if (!extra.isEmpty()) {
        element += u' ' + extra;
    }
    return element + u"/>"_s;
}

} // namespace

// The name is both the key for icon_template() and the first part of the file name, so it must be
// unique and fit for a file name. The array size is fixed in the header and has to grow with a new
// entry. Drawings differ in size: 20 by 20 for the tick, 12 by 8 for the chevrons, 24 by 24 for
// the others.
const std::array<IconTemplate, 18> ICON_TEMPLATES = {{
    {u"check"_s, svg(20, 20, path(u"M4.2 10.6 L8.1 14.4 L15.8 5.4"_s, u"2.8"_s, ROUND))},
    {u"chevron_down"_s, svg(12, 8, path(u"M1.4 2 L6 6.2 L10.6 2"_s, u"1.9"_s, ROUND))},
    {u"chevron_up"_s, svg(12, 8, path(u"M1.4 6 L6 1.8 L10.6 6"_s, u"1.9"_s, ROUND))},
    {u"clip"_s,
     svg(24, 24,
         path(
             u"M20.5 11.5 L12 20 a5.5 5.5 0 0 1-7.8-7.8 L12.7 3.7 a3.7 3.7 0 0 1 5.2 5.2 L9.4 17.4 a1.9 1.9 0 0 1-2.7-2.7 L14.5 7"_s,
             u"2"_s, ROUND))},
    {u"image"_s,
     svg(24, 24,
         uR"(<rect x="3" y="5" width="18" height="14" rx="2.5" fill="none" stroke="{colour}" stroke-width="2"/>)"_s
         uR"(<circle cx="8.5" cy="10" r="1.8" fill="{colour}" stroke="none"/>)"_s +
             path(u"M4.5 17.5 L10 12 L14 16 L16.5 13.5 L19.5 16.5"_s, u"2"_s, ROUND))},
    {u"audio"_s,
     svg(24, 24,
         path(u"M10 17.5 V5.5 L19 3.5 V15.5"_s, u"2"_s, ROUND) +
             uR"(<circle cx="7" cy="17.5" r="3" fill="none" stroke="{colour}" stroke-width="2"/>)"_s
             uR"(<circle cx="16" cy="15.5" r="3" fill="none" stroke="{colour}" stroke-width="2"/>)"_s)},
    {u"video"_s,
     svg(24, 24,
         uR"(<rect x="2.5" y="5.5" width="13" height="13" rx="2.5" fill="none" stroke="{colour}" stroke-width="2"/>)"_s +
             path(u"M15.5 10.5 L21.5 7 V17 L15.5 13.5 Z"_s, u"2"_s, ROUND_JOINS))},
    {u"file"_s, svg(24, 24,
                    path(u"M14 3 H7 a2 2 0 0 0-2 2 v14 a2 2 0 0 0 2 2 h10 a2 2 0 0 0 2-2 V8 Z"_s,
                         u"2"_s, ROUND_JOINS) +
                        path(u"M14 3 V8 h5"_s, u"2"_s, ROUND_JOINS))},
    {u"note"_s,
     svg(24, 24,
         path(u"M10.6 17.6 V4 c3.6 0.8 6.2 2.6 6.2 5.4"_s, u"2"_s, ROUND) +
             uR"(<ellipse cx="7.3" cy="17.6" rx="3.3" ry="2.8" fill="none" stroke="{colour}" stroke-width="2"/>)"_s)},
    {u"metronome"_s, svg(24, 24,
                         path(u"M9.6 3.5 H14.4 L18.6 20.5 H5.4 Z"_s, u"2"_s, ROUND_JOINS) +
                             path(u"M12 19 L15.6 7"_s, u"2"_s, ROUND_CAPS))},
    {u"book"_s,
     svg(24, 24,
         path(
             u"M3 5.6 c3-1.6 6-1.6 9 0 c3-1.6 6-1.6 9 0 V18.6 c-3-1.6-6-1.6-9 0 c-3-1.6-6-1.6-9 0 Z"_s,
             u"2"_s, ROUND_JOINS) +
             path(u"M12 5.6 V18.6"_s, u"2"_s))},
    {u"chart"_s,
     svg(24, 24,
         path(u"M4 20.5 H20.5"_s, u"2"_s, ROUND_CAPS) +
             path(u"M7.5 20.5 V14 M12 20.5 V9.5 M16.5 20.5 V5"_s, u"2.4"_s, ROUND_CAPS))},
    {u"link"_s,
     svg(24, 24,
         path(u"M10 13.5 a4.5 4.5 0 0 0 6.4 0 L19.6 10.3 a4.5 4.5 0 0 0-6.4-6.4 L11.6 5.5"_s,
              u"2"_s, ROUND_CAPS) +
             path(u"M14 10.5 a4.5 4.5 0 0 0-6.4 0 L4.4 13.7 a4.5 4.5 0 0 0 6.4 6.4 L12.4 18.5"_s,
                  u"2"_s, ROUND_CAPS))},
    // A recorder's dot in its ring.
    {u"record"_s,
     svg(24, 24,
         uR"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="{colour}" stroke-width="2"/>)"_s
         uR"(<circle cx="12" cy="12" r="5.2" fill="{colour}" stroke="none"/>)"_s)},
    // The symbols of the message boxes: a ring, a triangle and an octagon with their marks.
    {u"question"_s,
     svg(24, 24,
         uR"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="{colour}" stroke-width="2"/>)"_s +
             path(u"M9.3 9.4 a2.8 2.8 0 1 1 4.1 2.5 c-0.9 0.5-1.4 1.1-1.4 2.1 v0.5"_s, u"2"_s,
                  ROUND) +
             uR"(<circle cx="12" cy="17.2" r="1.25" fill="{colour}" stroke="none"/>)"_s)},
    {u"information"_s,
     svg(24, 24,
         uR"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="{colour}" stroke-width="2"/>)"_s
         uR"(<circle cx="12" cy="7.4" r="1.25" fill="{colour}" stroke="none"/>)"_s +
             path(u"M12 11 V17"_s, u"2"_s, ROUND_CAPS))},
    {u"warning"_s,
     svg(24, 24,
         path(u"M12 3.2 L21.6 19.8 H2.4 Z"_s, u"2"_s, ROUND_JOINS) +
             path(u"M12 9.2 V13.6"_s, u"2"_s, ROUND_CAPS) +
             uR"(<circle cx="12" cy="16.6" r="1.25" fill="{colour}" stroke="none"/>)"_s)},
    {u"critical"_s,
     svg(24, 24,
         path(u"M8.3 2.6 H15.7 L21.4 8.3 V15.7 L15.7 21.4 H8.3 L2.6 15.7 V8.3 Z"_s, u"2"_s,
              ROUND_JOINS) +
             path(u"M9.2 9.2 L14.8 14.8 M14.8 9.2 L9.2 14.8"_s, u"2"_s, ROUND_CAPS))},
}};

namespace {

// Removed with everything in it by remove_icon_folder() or, failing that, when static objects
// are destroyed at the end of the program; QTemporaryDir ignores failures of that removal.
std::unique_ptr<QTemporaryDir> g_icon_directory;

// Makes the folder on the first call; QTemporaryDir replaces the X run to get a unique name. If
// that fails, the invalid object is kept, so later calls return nullptr without another attempt
// until remove_icon_folder() clears it.
QTemporaryDir* icon_directory() {
    if (!g_icon_directory) {
        g_icon_directory = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + u'/' + temporary_folders::PREFIX + u"symbole-XXXXXX"_s);
        // Only a folder that exists is registered; remove_icon_folder() releases it under the same
        // condition, so the two calls stay paired.
        if (g_icon_directory->isValid()) {
            temporary_folders::hold(g_icon_directory->path());
        }
    }
    return g_icon_directory->isValid() ? g_icon_directory.get() : nullptr;
}

const IconTemplate* icon_template(const QString& name) {
    for (const IconTemplate& icon : ICON_TEMPLATES) {
        if (icon.name == name) {
            return &icon;
        }
    }
    return nullptr;
}

// The colour goes into a file name, so only hash signs and six hex digits are taken.
bool is_colour_text(const QString& colour) {
    qsizetype hashes = 0;
    while (hashes < colour.size() && colour.at(hashes) == u'#') {
        ++hashes;
    }
    // "#c8912f" has one hash and 7 - 1 = 6 characters after it and passes. "c8912f" fails for want
    // of a hash, "#c8912fff" because 8 characters remain.
    if (hashes == 0 || colour.size() - hashes != 6) {
        return false;
    }
    for (qsizetype i = hashes; i < colour.size(); ++i) {
        const char16_t c = colour.at(i).unicode();
        // Compared with plain ASCII ranges, so digits of other scripts are refused.
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Written beside its place and renamed into it, so a failed write never leaves a half file
// that a later call would take for finished. The folder is private and goes at the end of the
// run, so the data need not be forced to the disk (QSaveFile would, for every icon at start).
bool write_icon(const QString& file_path, const QString& content) {
    const QString partial = file_path + u".part"_s;
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = content.toUtf8();
    // QFile buffers its writes, so a full disk may show only at the flush; both results count.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // Closed before the rename, since Windows does not rename a file that is still open.
    file.close();
    // QFile::rename() does not replace an existing file, which is why the caller looks for the
    // file first.
    if (!written || !QFile::rename(partial, file_path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

void remove_icon_folder() {
    // The path is read before reset() destroys the object, which also deletes the folder. A second
    // call finds a null pointer and does nothing.
    if (g_icon_directory && g_icon_directory->isValid()) {
        temporary_folders::release(g_icon_directory->path());
    }
    g_icon_directory.reset();
}

QString _icon_url(const QString& name, const QString& colour) {
    const IconTemplate* icon = icon_template(name);
    // Checked before the folder is asked for, so a bad request creates nothing on disk.
    if (!icon || !is_colour_text(colour)) {
        return {};
    }
    QTemporaryDir* directory = icon_directory();
    if (!directory) {
        return {};
    }
    // The hash is kept out of the file name: "check" in "#190e05" becomes check-190e05.svg. The
    // drawing itself gets the colour with its hash.
    QString bare = colour;
    while (bare.startsWith(u'#')) {
        bare.remove(0, 1);
    }
    const QString file_path = directory->filePath(u"%1-%2.svg"_s.arg(name, bare));
    // A file under its final name is taken as complete, which holds because write_icon() renames
    // it there only after a full write.
    if (!QFileInfo::exists(file_path)) {
        QString content = icon->svg;
        // Replaces every marker, as a drawing can hold several; "record" has one in its ring and
        // one in its dot.
        content.replace(u"{colour}"_s, colour);
        if (!write_icon(file_path, content)) {
            return {};
        }
    }
    // A backslash would start an escape inside url("...") in the stylesheet.
    return QDir::fromNativeSeparators(file_path).replace(u'\\', u'/');
}

QString icon_path(const QString& name, const QString& colour) {
    return _icon_url(name, colour);
}

QString icon_path(const QString& name, const QColor& colour) {
    // name() gives "#rrggbb", so any alpha in the colour is dropped.
    return _icon_url(name, colour.name());
}

QIcon icon(const QString& name, const QColor& colour) {
    static QHash<QString, QIcon> loaded;
    // Two colours that differ only in alpha share a key, just as they share a file.
    const QString key = name + u' ' + colour.name();
    auto found = loaded.constFind(key);
    if (found == loaded.cend()) {
        const QString file_path = icon_path(name, colour);
        // A failure is not stored, so the next call for this icon tries again.
        if (file_path.isEmpty()) {
            return {};
        }
        // The table is empty only before its first entry, so the clean-up is registered once and
        // not for every icon.
        if (loaded.isEmpty()) {
            // Icons must go while the application that drew them still exists.
            qAddPostRoutine([] { loaded.clear(); });
        }
        found = loaded.insert(key, QIcon(file_path));
    }
    return *found;
}

} // namespace taktstube::theme
