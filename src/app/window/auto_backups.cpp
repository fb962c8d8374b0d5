// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/auto_backups.h"

#include "app/settings.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>
#include <QTimer>

namespace taktstube {

AutoBackups::AutoBackups(const SongRepository& repository, QSettings& settings, QObject* parent)
    : QObject(parent)
    , m_repository(repository)
    , m_settings(settings)
    , m_clock(&LocalDateTime::now) {}

AutoBackups::~AutoBackups() {
    if (m_thread != nullptr) {
        m_thread->wait();
        delete m_thread;
    }
}

bool AutoBackups::is_on() const {
    return app::stored_auto_backup(m_settings);
}

QString AutoBackups::folder() const {
    return app::stored_backup_folder(m_settings, m_repository.database_path());
}

void AutoBackups::set_on(bool on) {
    m_settings.setValue(app::AUTO_BACKUP_SETTING, on);
    m_settings.sync();
}

void AutoBackups::set_folder(const QString& folder) {
    m_settings.setValue(app::BACKUP_FOLDER_SETTING, folder);
    m_settings.sync();
}

void AutoBackups::note(Changes what) {
    if (what & WHOLE_COLLECTION) {
        m_changed = true;
    }
}

void AutoBackups::start_soon() {
    QTimer::singleShot(0, this, [this] { begin_if_due(auto_backup::Moment::Start); });
}

bool AutoBackups::begin_if_due(auto_backup::Moment moment) {
    if (m_thread != nullptr || !is_on()) {
        return false;
    }
    const QString folder = this->folder();
    const LocalDateTime now = m_clock();
    const QList<auto_backup::BackupFile> made = auto_backup::list_backups(folder);
    const std::optional<LocalDateTime> last =
        made.isEmpty() ? std::nullopt : std::optional(made.first().made_at);
    if (!auto_backup::is_due(moment, last, now, m_changed)) {
        return false;
    }
    // Changes written while the copy runs make the next one due.
    m_changed_at_begin = m_changed;
    m_changed = false;
    m_result = std::make_shared<auto_backup::Result>();
    // The thread holds the result, not this object, so one left running at quit touches
    // nothing that is gone.
    m_thread = QThread::create([&repository = m_repository, folder, now, result = m_result] {
        *result = auto_backup::make_backup(repository, folder, now);
    });
    connect(m_thread, &QThread::finished, this, &AutoBackups::_done);
    m_thread->start(QThread::LowPriority);
    return true;
}

bool AutoBackups::wait(std::chrono::milliseconds limit) {
    if (m_thread == nullptr) {
        return true;
    }
    if (!m_thread->wait(QDeadlineTimer(limit))) {
        return false;
    }
    _done();
    return true;
}

bool AutoBackups::finish_at_quit(std::chrono::milliseconds limit) {
    begin_if_due(auto_backup::Moment::Quit);
    if (wait(limit)) {
        return true;
    }
    // Left to the end of the process: a running thread must not be destroyed.
    disconnect(m_thread, nullptr, this, nullptr);
    m_thread = nullptr;
    return false;
}

void AutoBackups::_done() {
    // The queued signal of a thread already reported by wait() arrives late; it finds nothing.
    if (m_thread == nullptr || !m_thread->isFinished()) {
        return;
    }
    delete m_thread;
    m_thread = nullptr;
    const auto_backup::Result result = *m_result;
    m_result.reset();
    if (!result.ok) {
        m_changed = m_changed || m_changed_at_begin;
    }
    Q_EMIT finished(result.ok, result.message);
}

} // namespace taktstube
