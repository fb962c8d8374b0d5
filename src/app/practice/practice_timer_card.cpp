// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/practice_timer_card.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString SECONDARY_BUTTON = u"secondaryButton"_s;

// Pads with a zero on the left to at least two places: 5 becomes "05", while 123 keeps its three
// digits.
QString two_digits(qint64 value) {
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

PracticeTimerCard::PracticeTimerCard(QWidget* parent, WallClock wall_clock)
    : Card(parent)
    , m_wall_clock(std::move(wall_clock))
    , m_timer(new QTimer(this)) {
    // The timer only triggers redraws. The time itself comes from m_state and now(), so a late or
    // missed timeout delays the display but loses no practice time.
    m_timer->setInterval(DISPLAY_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, &PracticeTimerCard::refresh_display);

    auto* title = new QLabel(TITLE);
    title->setObjectName(u"cardTitle"_s);
    auto* explanation = new QLabel(EXPLANATION);
    explanation->setObjectName(u"pageHint"_s);
    explanation->setWordWrap(true);
    m_display = new QLabel;
    m_display->setObjectName(u"timerDisplay"_s);
    m_display->setAccessibleName(u"Übezeit"_s);

    m_start_button = new QPushButton(START_TEXT);
    m_start_button->setToolTip(u"Uhr starten oder anhalten (Strg+U)"_s);
    m_finish_button = new QPushButton(FINISH_TEXT);
    m_finish_button->setObjectName(SECONDARY_BUTTON);
    m_reset_button = new QPushButton(RESET_TEXT);
    m_reset_button->setObjectName(SECONDARY_BUTTON);
    connect(m_start_button, &QPushButton::clicked, this, &PracticeTimerCard::toggle);
    connect(m_finish_button, &QPushButton::clicked, this, &PracticeTimerCard::finish);
    connect(m_reset_button, &QPushButton::clicked, this, &PracticeTimerCard::reset);

    // The buttons wrap onto a second line where the card is narrow, so the practice page fits
    // its window from the smallest window size on.
    auto* buttons = new FlowLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_start_button);
    buttons->addWidget(m_finish_button);
    buttons->addWidget(m_reset_button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addWidget(m_display);
    layout->addLayout(buttons);
    layout->addStretch();

    // Needs the display and all three buttons, so it comes after they are made. It sets the first
    // time shown and which buttons are enabled.
    refresh_display();
}

// Seconds with a fraction, from the wall clock handed in or else from the system time. Dividing by
// 1000.0 instead of 1000 keeps the milliseconds: 1500 ms gives 1.5.
double PracticeTimerCard::now() const {
    if (m_wall_clock)
        return m_wall_clock();
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

qint64 PracticeTimerCard::elapsed_seconds() const {
    return practice_clock::elapsed_seconds(m_state, now());
}

int PracticeTimerCard::recorded_minutes() const {
    return practice_clock::recorded_minutes(elapsed_seconds());
}

int PracticeTimerCard::minutes_on_the_clock() const {
    return practice_clock::minutes_on_the_clock(m_state, now());
}

bool PracticeTimerCard::is_running() const {
    return practice_clock::is_running(m_state);
}

// Start, pause and resume all go through here. The state changes before refresh_display(), which
// reads it for the time and the button text.
void PracticeTimerCard::toggle() {
    if (is_running()) {
        m_state = practice_clock::pause(m_state, now());
        m_timer->stop();
    } else {
        m_state = practice_clock::start(m_state, now());
        m_timer->start();
    }
    refresh_display();
}

// Works in any state: the button is disabled while the clock runs, but a direct caller may reset a
// running clock, so the timer is stopped here too.
void PracticeTimerCard::reset() {
    m_timer->stop();
    m_state = practice_clock::STOPPED;
    refresh_display();
}

void PracticeTimerCard::finish() {
    if (elapsed_seconds() <= 0)
        return;
    // Pausing first keeps the time spent in the receiver's dialog off the clock. The check matters
    // because toggle() would start a clock that is already paused.
    if (is_running())
        toggle();
    // The receiver runs the diary entry dialog before this returns and resets the clock only
    // once the entry is saved: a cancelled dialog must not lose an hour of practice.
    Q_EMIT practice_finished(recorded_minutes());
}

void PracticeTimerCard::refresh_display() {
    const qint64 seconds = elapsed_seconds();
    const bool running = is_running();
    m_display->setText(format_elapsed(seconds));
    m_start_button->setText(running ? PAUSE_TEXT : START_TEXT);
    m_finish_button->setEnabled(seconds > 0);
    // Unlike finishing, resetting by button needs a paused clock, so a stray click cannot discard
    // a running session.
    m_reset_button->setEnabled(seconds > 0 && !running);
}

// Hours appear only from 3600 seconds on and are not padded: 65 gives "01:05", and 3725 gives 62
// minutes and 5 seconds, then 1 hour and 2 minutes, so "1:02:05".
QString PracticeTimerCard::format_elapsed(qint64 seconds) {
    qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    const qint64 hours = minutes / 60;
    minutes %= 60;
    if (hours > 0)
        return u"%1:%2:%3"_s.arg(hours).arg(two_digits(minutes), two_digits(rest));
    return u"%1:%2"_s.arg(two_digits(minutes), two_digits(rest));
}

} // namespace taktstube
