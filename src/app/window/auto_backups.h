// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/auto_backup.h"
#include "core/local_datetime.h"
#include "core/repository.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QSettings;
class QThread;

namespace taktstube {

// When the automatic backups are made: at most one a day, at the first start of the day and at
// quit after changes. The copy is made on a thread of its own, never two at once, and its one
// line of result is handed on through `finished`.
class AutoBackups : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<LocalDateTime()>;
    // How long a quit waits for a running backup before it leaves; a copy cut off there leaves
    // only a hidden file, which the next backup clears away.
    static constexpr std::chrono::milliseconds QUIT_WAIT{3000};

    AutoBackups(const SongRepository& repository, QSettings& settings, QObject* parent = nullptr);
    // Waits for a running backup: its thread reads the store.
    ~AutoBackups() override;

    void set_clock(Clock clock) { m_clock = std::move(clock); }
    // Read from the settings at every call.
    bool is_on() const;
    QString folder() const;
    void set_on(bool on);
    void set_folder(const QString& folder);

    // The store's writes since the last automatic backup make one due at quit.
    void note(Changes what);
    // At the start: looks a moment later, so the window shows first.
    void start_soon();
    // Begins a backup when one is due at `moment` and none runs; true when one began.
    bool begin_if_due(auto_backup::Moment moment);
    bool is_running() const { return m_thread != nullptr; }
    // Waits up to `limit` for the running backup and reports it; false when it still runs.
    bool wait(std::chrono::milliseconds limit);
    // At quit: a due backup begins and is waited for. One that outlasts the wait is left to run
    // out with the process; false then, and the store must outlive this object.
    bool finish_at_quit(std::chrono::milliseconds limit = QUIT_WAIT);

Q_SIGNALS:
    void finished(bool ok, const QString& message);

private:
    void _done();

    const SongRepository& m_repository;
    QSettings& m_settings;
    Clock m_clock;
    bool m_changed = false;
    // Whether changes were pending when the running backup began, so a failure keeps them.
    bool m_changed_at_begin = false;
    QThread* m_thread = nullptr;
    std::shared_ptr<auto_backup::Result> m_result;
};

} // namespace taktstube
