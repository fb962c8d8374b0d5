#pragma once

#include <QMainWindow>

namespace taktstube {

class SongRepository;

// The program's one main window; it holds the store for the whole run.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(SongRepository& repository, QWidget* parent = nullptr);

private:
    SongRepository& m_repository;
};

} // namespace taktstube
