#include "app/attachments.h"
#include "app/main_window.h"
#include "core/repository.h"

namespace taktstube {

void MainWindow::open_attachments(qint64 song_id) {
    const std::optional<Song> song = m_repository.song(song_id);
    if (!song) {
        return;
    }
    {
        AttachmentDialog dialog(m_repository, *song, this);
        dialog.exec();
    }
    // The counts on the clip buttons may have changed, whatever happened inside.
    _refresh_pages({m_library_page, m_practice_page});
}

} // namespace taktstube
