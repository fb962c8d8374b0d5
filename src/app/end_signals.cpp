// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/end_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace taktstube::app {

namespace {

#if defined(Q_OS_UNIX)
constexpr std::array<int, 3> END_SIGNALS{SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
std::array<bool, END_SIGNALS.size()> g_caught{};

void on_end_signal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that the loop has yet to read; this one adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

EndSignals::EndSignals(QObject* parent)
    : QObject(parent) {
#if defined(Q_OS_UNIX)
    if (::pipe(g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // Neither end goes to the programs the player starts; the handler never waits on a full pipe.
    for (const int end : g_pipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::read_pipe);
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts carry on, so no other code has to expect EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < END_SIGNALS.size(); ++index) {
        struct sigaction before {};
        // A signal ignored from the start stays ignored (nohup, a background job of a script).
        if (::sigaction(END_SIGNALS[index], nullptr, &before) != 0 ||
            before.sa_handler == SIG_IGN) {
            continue;
        }
        g_caught[index] = ::sigaction(END_SIGNALS[index], &action, nullptr) == 0;
    }
#endif
}

EndSignals::~EndSignals() {
#if defined(Q_OS_UNIX)
    for (std::size_t index = 0; index < END_SIGNALS.size(); ++index) {
        if (g_caught[index]) {
            std::signal(END_SIGNALS[index], SIG_DFL);
            g_caught[index] = false;
        }
    }
    for (int& end : g_pipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
#endif
}

void EndSignals::read_pipe() {
#if defined(Q_OS_UNIX)
    int first = 0;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (first == 0) {
            first = byte;
        }
    }
    if (first == 0) {
        return;
    }
    if (m_received == 0) {
        m_received = first;
    }
    Q_EMIT arrived(first);
#endif
}

void end_as_on_quit(QWidget* main_window) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else if (!modal->close()) {
            modal->hide();
        }
        // Its exec() returns only after this call; the next box, or the window, goes in the
        // next turn of the loop.
        QTimer::singleShot(
            0, qApp, [window = QPointer<QWidget>(main_window)] { end_as_on_quit(window.data()); });
        return;
    }
    if (main_window != nullptr) {
        main_window->close();
    }
    // Outside a running loop there is nothing to end; Qt would keep the quit for the next loop
    // and end that one at once.
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::quit();
    }
}

void die_of(int number) {
#if defined(Q_OS_UNIX)
    std::signal(number, SIG_DFL);
    std::raise(number);
#endif
    std::_Exit(128 + number);
}

} // namespace taktstube::app
