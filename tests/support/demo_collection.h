// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace taktstube {
class SongRepository;
}

namespace taktstube::testing {

// What a small collection in use holds, for tests that go over every control of a window.
struct DemoCollection {
    qint64 piece = 0; // with a part, diary entries, a picture and a recording
    qint64 part = 0;
    qint64 other_piece = 0;
    qint64 session = 0; // an entry of the piece
};

DemoCollection fill_demo_collection(SongRepository& store);

} // namespace taktstube::testing
