// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/change_notice.h"

namespace taktstube {

// Passes the repository's changes on as a Qt signal. The listener captures `this`, so the
// destructor must remove it while the repository still lives.
ChangeNotice::ChangeNotice(SongRepository& repository, QObject* parent)
    : QObject(parent)
    , m_repository(repository)
    , m_listener(repository.add_change_listener([this](Changes what) { raise(what); })) {}

ChangeNotice::~ChangeNotice() {
    m_repository.remove_change_listener(m_listener);
}

void ChangeNotice::raise(Changes what) {
    Q_EMIT changed(what);
}

} // namespace taktstube
