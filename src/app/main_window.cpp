/*
 * Sets up the program's top-level window: its title, its icon, its starting size and its minimum
 * size.
 */
#include "app/main_window.h"

#include "app/app.h"

namespace taktstube {

MainWindow::MainWindow(SongRepository& repository, QWidget* parent)
    : QMainWindow(parent)
    , m_repository(repository)
{
    setWindowTitle(app::APPLICATION_DISPLAY_NAME);
    setWindowIcon(app::application_icon());
    resize(1400, 820);
    setMinimumSize(1200, 650);
}

} // namespace taktstube
