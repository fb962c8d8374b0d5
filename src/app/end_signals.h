// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace taktstube::app {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) into a Qt signal
// on the event loop, so that the program ends the way its "Beenden" command ends it instead of
// dying with its temporary folders left behind. The handler only writes the signal's number
// into a pipe, which is all it may safely do; one object per process.
class EndSignals : public QObject {
    Q_OBJECT

public:
    explicit EndSignals(QObject* parent = nullptr);
    // Gives the default actions back.
    ~EndSignals() override;

    // The first signal that arrived, or 0.
    int received() const { return m_received; }

Q_SIGNALS:
    void arrived(int number);

private:
    void read_pipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};

// Ends the program as "Beenden" does: boxes and dialogs waiting for an answer are cancelled
// first (a signal cannot answer them), then `main_window` (if there is one yet) closes, with
// everything its closing does, and the event loop ends.
void end_as_on_quit(QWidget* main_window);

// Ends the process by `number` with the default action, so that the parent (a shell, the
// session) learns which signal ended it. Called after everything was cleaned up.
[[noreturn]] void die_of(int number);

} // namespace taktstube::app
