// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QObject>

namespace taktstube {

// The one notice of change: the store's writes and the window's own changes (appearance,
// settings) all pass through `raise`, and whatever shows data listens to `changed`.
class ChangeNotice : public QObject {
    Q_OBJECT

public:
    // Listens to `repository` for as long as both live.
    explicit ChangeNotice(SongRepository& repository, QObject* parent = nullptr);
    ~ChangeNotice() override;

    void raise(Changes what);

Q_SIGNALS:
    void changed(taktstube::Changes what);

private:
    SongRepository& m_repository;
    int m_listener = 0;
};

} // namespace taktstube
