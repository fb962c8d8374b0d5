/*
 * Opens the attachments window for one piece, building it under a guard that warns on store
 * errors, and refills the library and practice pages once it closes.
 */
#include "app/attachments/attachments.h"
#include "app/window/main_window.h"
#include "app/common/store_errors.h"
#include "core/repository.h"

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString ATTACHMENTS_TITLE = u"Anhänge"_s;

} // namespace

void MainWindow::open_attachments(qint64 song_id) {
    std::optional<AttachmentDialog> dialog;
    // The dialog is built inside the guard too; a piece that is not found leaves it empty, and
    // nothing opens.
    if (!store_errors::warn_on_failure(this, ATTACHMENTS_TITLE,
                                       [&] {
                                           if (const auto song = m_repository.song(song_id)) {
                                               dialog.emplace(m_repository, *song, this);
                                           }
                                       }) ||
        !dialog) {
        return;
    }
    dialog->exec();
    dialog.reset();
    // The counts on the clip buttons may have changed, whatever happened inside.
    _refresh_pages({m_library_page, m_practice_page});
}

} // namespace taktstube
