// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the start-up benchmark: an empty main window that quits 50 ms after the event
// loop starts, the way `taktstube --smoke-test` does.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1400, 820);
    window.show();
    QTimer::singleShot(50, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
