// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo_collection.h"

#include "core/local_datetime.h"
#include "core/repository.h"
#include "test_support.h"
#include "tone_files.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::testing {

namespace {

// The encoder writes through the buffer straight into `bytes`, so no file is needed and the array
// holds the finished PNG once the save returns.
QByteArray png_picture() {
    QImage image(40, 30, QImage::Format_RGB32);
    // A QImage built from a size starts with uninitialised pixels; without the fill the picture
    // would differ from run to run.
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The recording takes a detour through a real file because `write_tones` wants a path. Its bytes
// are read before the function returns, since the folder is deleted when it goes out of scope.
QByteArray wav_recording() {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"ton.wav"_s);
    // A result that tests true counts as failure here and yields empty content, which the caller
    // attaches all the same.
    if (write_tones(path, {{440.0, 300}}))
        return {};
    return read_file(path);
}

} // namespace

// The piece has to be stored first: its id becomes the part's parent and the owner of a session
// and both attachments.
DemoCollection fill_demo_collection(SongRepository& store) {
    DemoCollection demo;
    demo.piece = store.add_song({.title = u"Bauernpolka"_s,
                                 .current_bpm = 96,
                                 .target_bpm = 120,
                                 .melody = true,
                                 .category = u"Polka"_s});
    demo.part = store.add_song({.title = u"Trio"_s, .current_bpm = 90, .parent_id = demo.piece});
    demo.other_piece =
        store.add_song({.title = u"Wiener Walzer"_s, .current_bpm = 144, .category = u"Walzer"_s});
    // Taken once, so that both sessions carry the same moment.
    const LocalDateTime now = LocalDateTime::now();
    demo.session = store.add_practice_session({.song_id = demo.piece,
                                               .practiced_at = now,
                                               .duration_minutes = 25,
                                               .practiced_bpm = 96,
                                               .notes = u"Übergang langsam"_s,
                                               .melody = true});
    store.add_practice_session(
        {.song_id = demo.part, .practiced_at = now, .duration_minutes = 10, .practiced_bpm = 90});
    store.add_attachment(
        {.song_id = demo.piece, .filename = u"griffschrift.png"_s, .content = png_picture()});
    store.add_attachment(
        {.song_id = demo.piece, .filename = u"aufnahme.wav"_s, .content = wav_recording()});
    return demo;
}

} // namespace taktstube::testing
