// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/practice_clock.h"
#include "look/widgets.h"

#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace taktstube {

// The practice clock of the practice page. The time shown is always computed from the clock
// state and the wall clock, so a standby of the computer counts as practice time.
class PracticeTimerCard : public Card {
    Q_OBJECT

public:
    // Seconds since the epoch, with fraction.
    using WallClock = std::function<double()>;

    static inline const QString TITLE = QStringLiteral("Übe-Uhr");
    static inline const QString EXPLANATION =
        QStringLiteral("Lass die Uhr beim Üben mitlaufen – beim Eintragen steht die Übezeit dann "
                       "schon im Formular.");
    static inline const QString START_TEXT = QStringLiteral("Uhr starten");
    static inline const QString PAUSE_TEXT = QStringLiteral("Uhr anhalten");
    static inline const QString FINISH_TEXT = QStringLiteral("Beenden und eintragen");
    static inline const QString RESET_TEXT = QStringLiteral("Zurücksetzen");
    static constexpr int DISPLAY_INTERVAL_MS = 1000;

    // `wall_clock` replaces the system's wall clock (tests); empty means the system's.
    explicit PracticeTimerCard(QWidget* parent = nullptr, WallClock wall_clock = {});

    qint64 elapsed_seconds() const;
    int recorded_minutes() const;
    int minutes_on_the_clock() const;
    bool is_running() const;

    void toggle();
    void reset();
    void finish();
    // Brings the time display and the buttons up to date with the wall clock.
    void refresh_display();

    // "00:00", "59:59", "1:00:00"
    static QString format_elapsed(qint64 seconds);

    QLabel* display() const { return m_display; }
    QPushButton* start_button() const { return m_start_button; }
    QPushButton* finish_button() const { return m_finish_button; }
    QPushButton* reset_button() const { return m_reset_button; }
    QTimer* display_timer() const { return m_timer; }

Q_SIGNALS:
    void practice_finished(int minutes);

private:
    double now() const;

    WallClock m_wall_clock;
    ClockState m_state = practice_clock::STOPPED;
    QTimer* m_timer = nullptr;
    QLabel* m_display = nullptr;
    QPushButton* m_start_button = nullptr;
    QPushButton* m_finish_button = nullptr;
    QPushButton* m_reset_button = nullptr;
};

} // namespace taktstube
