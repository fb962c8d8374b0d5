// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/rhythm_strip.h"

#include "app/settings.h"
#include "look/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::media_player {

namespace {

const QString RHYTHM_TITLE = u"Rhythmus"_s;
const QString GRID_NAME = u"Raster"_s;
const QString GRID_TEXT = GRID_NAME + u':';
const QString BEATS_ITEM = u"Schläge"_s;
const QString HALF_BEATS_ITEM = u"Halbe Schläge"_s;
const QString GRID_TIP = u"Ob jeder Ton am nächsten Schlag oder am nächsten halben Schlag "
                         u"gemessen wird"_s;
const QString ANALYSING = u"Rhythmus wird ermittelt …"_s;
const QString UNREADABLE = u"Die Aufnahme lässt sich nicht auswerten."_s;
const QString NO_NOTES = u"Keine Töne gefunden."_s;
const QString MARK_TEXT = u"Ton %1 von %2: %3"_s;
const QString EARLY = u"%1 ms zu früh"_s;
const QString LATE = u"%1 ms zu spät"_s;
const QString ON_TIME = u"pünktlich"_s;
const QString GRAPH_TIP = u"Ein Klick auf eine Marke spielt ab einem Schlag vor dem Ton. Mit der "
                          u"Tastatur: Pfeil links oder rechts wählt einen Ton, Eingabe spielt."_s;
const QString PAGE_HINT = u"pageHint"_s;

// Fine enough for any window width; the graph squeezes it further.
constexpr qint64 ENVELOPE_COLUMNS = 4096;
constexpr QSize GRAPH_SIZE(600, 150);
constexpr QSize GRAPH_MINIMUM_SIZE(240, 120);
constexpr qreal FRAME_RADIUS = 8.0;
constexpr int SIDE_PADDING = 12;
// The marks stand in a lane of their own above the waveform, apart from what they would hide.
constexpr int LANE_TOP = 6;
constexpr int LANE_HEIGHT = 16;
constexpr int BOTTOM_PADDING = 8;
constexpr qreal MARK_RADIUS = 5.0;
constexpr qreal SELECTED_RADIUS = 9.0;
// A click this close to a mark (in pixels) means that mark.
constexpr int REACH = 7;
// Lines closer together than this would only darken the ground.
constexpr double LEAST_LINE_GAP = 4.0;
constexpr double LEAST_HALF_LINE_GAP = 8.0;
// Quiet recordings are drawn to the height of their loudest sound, but not beyond this gain.
constexpr float LEAST_PEAK = 0.05F;
constexpr int WAVEFORM_ALPHA = 110;
// A note's line through the waveform is lighter than the beat lines, which it must not hide.
constexpr int NOTE_LINE_ALPHA = 150;

QColor colour_of(rhythm::Closeness closeness) {
    const theme::Palette& palette = theme::current();
    switch (closeness) {
    case rhythm::Closeness::Close:
        return palette.RHYTHM_CLOSE;
    case rhythm::Closeness::Near:
        return palette.RHYTHM_NEAR;
    case rhythm::Closeness::Far:
        break;
    }
    return palette.RHYTHM_FAR;
}

// A note on time is a dot; one off its beat a triangle pointing the way it strayed, so that the
// marks tell their story without their colours too.
QPainterPath mark_symbol(const rhythm::PlacedOnset& mark, QPointF at) {
    QPainterPath symbol;
    if (mark.closeness == rhythm::Closeness::Close) {
        symbol.addEllipse(at, MARK_RADIUS, MARK_RADIUS);
        return symbol;
    }
    const qreal way = mark.offset_ms < 0 ? -1.0 : 1.0;
    symbol.moveTo(at.x() + way * (MARK_RADIUS + 1.5), at.y());
    symbol.lineTo(at.x() - way * (MARK_RADIUS - 1.0), at.y() - MARK_RADIUS - 0.5);
    symbol.lineTo(at.x() - way * (MARK_RADIUS - 1.0), at.y() + MARK_RADIUS + 0.5);
    symbol.closeSubpath();
    return symbol;
}

} // namespace

// What the thread hands back.
struct RhythmStrip::Analysis {
    bool readable = false;
    qint64 frames = 0;
    std::vector<rhythm::EnvelopeColumn> envelope;
    std::vector<qint64> onsets;
};

RhythmStrip::RhythmStrip(const QString& path, const recording::RecordingInfo& info, QWidget* parent)
    : QGroupBox(RHYTHM_TITLE, parent)
    , m_info(info) {
    m_grid_box = new QComboBox(this);
    m_grid_box->addItem(BEATS_ITEM, int(rhythm::Resolution::Beats));
    m_grid_box->addItem(HALF_BEATS_ITEM, int(rhythm::Resolution::HalfBeats));
    m_grid_box->setAccessibleName(GRID_NAME);
    m_grid_box->setToolTip(GRID_TIP);
    auto* grid_label = new QLabel(GRID_TEXT, this);
    grid_label->setBuddy(m_grid_box);
    m_graph = new RhythmGraph(this);
    m_summary_label = new QLabel(this);
    m_summary_label->setTextFormat(Qt::PlainText);
    m_summary_label->setObjectName(PAGE_HINT);
    m_summary_label->setWordWrap(true);
    // The line keeps its room while the notes are looked for, so nothing jumps when it fills.
    m_summary_label->setMinimumHeight(m_summary_label->fontMetrics().height());

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* grid_row = new QHBoxLayout;
    grid_row->setSpacing(10);
    grid_row->addWidget(grid_label);
    grid_row->addWidget(m_grid_box);
    grid_row->addStretch(1);
    layout->addLayout(grid_row);
    layout->addWidget(m_graph, 1);
    layout->addWidget(m_summary_label);

    // The grid chosen last is kept for the next recording.
    if (QSettings().value(app::RHYTHM_HALF_BEATS_SETTING).toBool()) {
        m_resolution = rhythm::Resolution::HalfBeats;
        m_grid_box->setCurrentIndex(m_grid_box->findData(int(m_resolution)));
    }
    connect(m_grid_box, &QComboBox::currentIndexChanged, this, [this](int index) {
        set_resolution(rhythm::Resolution(m_grid_box->itemData(index).toInt()));
    });
    describe();

    // The thread holds the result, not this object, so a window closed while it runs leaves it
    // nothing that is gone; it deletes itself once done.
    auto result = std::make_shared<Analysis>();
    QThread* worker = QThread::create([path, rate = info.sample_rate, result] {
        const std::vector<float> samples = recording::read_samples(path);
        if (samples.empty() || rate <= 0) {
            return;
        }
        result->readable = true;
        result->frames = qint64(samples.size());
        result->envelope =
            rhythm::envelope(samples, int(std::min(result->frames, ENVELOPE_COLUMNS)));
        result->onsets = rhythm::detect_onsets(samples, rate);
    });
    connect(worker, &QThread::finished, this, [this, result] { take(*result); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
}

RhythmStrip::~RhythmStrip() = default;

void RhythmStrip::take(const Analysis& analysis) {
    m_analysed = true;
    m_readable = analysis.readable;
    m_frames = analysis.frames;
    m_envelope = analysis.envelope;
    m_onsets = analysis.onsets;
    m_peak = 0;
    for (const rhythm::EnvelopeColumn& column : m_envelope) {
        m_peak = std::max({m_peak, -column.minimum, column.maximum});
    }
    place();
    Q_EMIT analysed();
}

void RhythmStrip::set_resolution(rhythm::Resolution resolution) {
    const int index = m_grid_box->findData(int(resolution));
    if (m_grid_box->currentIndex() != index) {
        // Comes back here through the list's signal.
        m_grid_box->setCurrentIndex(index);
        return;
    }
    if (resolution != m_resolution) {
        m_resolution = resolution;
        QSettings().setValue(app::RHYTHM_HALF_BEATS_SETTING,
                             resolution == rhythm::Resolution::HalfBeats);
        place();
    }
}

void RhythmStrip::place() {
    // The same notes on another grid: the chosen note stays chosen where it is still placed.
    const std::optional<qint64> chosen =
        m_selected ? std::optional(m_marks[size_t(*m_selected)].frame) : std::nullopt;
    m_marks = rhythm::place_onsets(m_onsets, rhythm::grid_at(m_info.beats, m_resolution),
                                   m_info.sample_rate);
    m_selected.reset();
    for (size_t i = 0; chosen && i < m_marks.size(); ++i) {
        if (m_marks[i].frame == *chosen) {
            m_selected = int(i);
        }
    }
    QString summary;
    if (m_analysed && m_readable) {
        summary = m_marks.empty() ? NO_NOTES : rhythm::summary_line(rhythm::summarise(m_marks));
    }
    m_summary_label->setText(summary);
    describe();
    m_graph->update();
}

void RhythmStrip::describe() {
    QString description = m_summary_label->text();
    if (!m_analysed) {
        description = ANALYSING;
    } else if (!m_readable) {
        description = UNREADABLE;
    } else if (m_selected) {
        description = mark_description(*m_selected);
    }
    // A changed description is announced by Qt itself.
    if (m_graph->accessibleDescription() != description) {
        m_graph->setAccessibleDescription(description);
    }
}

void RhythmStrip::select_mark(int index) {
    if (index < 0 || index >= int(m_marks.size())) {
        return;
    }
    m_selected = index;
    describe();
    m_graph->update();
}

void RhythmStrip::play_mark(int index) {
    if (index < 0 || index >= int(m_marks.size())) {
        return;
    }
    select_mark(index);
    Q_EMIT play_from(start_of_mark(index));
}

qint64 RhythmStrip::start_of_mark(int index) const {
    if (index < 0 || index >= int(m_marks.size()) || m_info.sample_rate <= 0) {
        return 0;
    }
    const qint64 frame = m_marks[size_t(index)].frame;
    const std::vector<rhythm::GridPoint>& beats = m_info.beats;
    // The interval from the last beat at or before the note to the next; before the first beat
    // and after the last the nearest interval stands in.
    qint64 beat = 0;
    if (beats.size() >= 2) {
        const auto after = std::upper_bound(
            beats.cbegin(), beats.cend(), frame,
            [](qint64 value, const rhythm::GridPoint& point) { return value < point.frame; });
        const auto at = std::clamp<std::ptrdiff_t>(after - beats.cbegin() - 1, 0,
                                                   std::ptrdiff_t(beats.size()) - 2);
        beat = beats[size_t(at) + 1].frame - beats[size_t(at)].frame;
    } else if (m_info.bpm > 0) {
        beat = qint64(m_info.sample_rate) * 60 / m_info.bpm;
    }
    const qint64 from = std::max<qint64>(frame - beat, 0);
    return from * 1000 / m_info.sample_rate;
}

QString RhythmStrip::mark_description(int index) const {
    if (index < 0 || index >= int(m_marks.size())) {
        return {};
    }
    const double offset = std::nearbyint(m_marks[size_t(index)].offset_ms);
    const QString how = offset == 0  ? ON_TIME
                        : offset < 0 ? EARLY.arg(QString::number(-offset, 'f', 0))
                                     : LATE.arg(QString::number(offset, 'f', 0));
    return MARK_TEXT.arg(index + 1).arg(m_marks.size()).arg(how);
}

void RhythmStrip::set_position(qint64 milliseconds) {
    m_position = milliseconds;
    m_graph->update();
}

// ---------------------------------------------------------------------------------------------
// RhythmGraph

RhythmGraph::RhythmGraph(RhythmStrip* strip)
    : QWidget(strip)
    , m_strip(strip) {
    // Like the player's buttons: reached by Tab, not taken by a click, so that the space bar
    // stays with playing and pausing after a click on a mark.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(RHYTHM_TITLE);
    setToolTip(GRAPH_TIP);
}

QSize RhythmGraph::sizeHint() const {
    return GRAPH_SIZE;
}

QSize RhythmGraph::minimumSizeHint() const {
    return GRAPH_MINIMUM_SIZE;
}

QRectF RhythmGraph::plot_area() const {
    const int top = LANE_TOP + LANE_HEIGHT + 4;
    return QRectF(SIDE_PADDING, top, std::max(width() - 2 * SIDE_PADDING, 1),
                  std::max(height() - top - BOTTOM_PADDING, 1));
}

double RhythmGraph::x_of(qint64 frame) const {
    const QRectF area = plot_area();
    if (m_strip->m_frames <= 0) {
        return area.left();
    }
    return area.left() + area.width() * double(frame) / double(m_strip->m_frames);
}

QPoint RhythmGraph::mark_point(int index) const {
    if (index < 0 || index >= int(m_strip->m_marks.size())) {
        return {};
    }
    return QPoint(int(std::lround(x_of(m_strip->m_marks[size_t(index)].frame))),
                  LANE_TOP + LANE_HEIGHT / 2);
}

std::optional<int> RhythmGraph::mark_at(int x) const {
    std::optional<int> nearest;
    double distance = REACH + 0.5;
    for (size_t i = 0; i < m_strip->m_marks.size(); ++i) {
        const double away = std::abs(x_of(m_strip->m_marks[i].frame) - x);
        if (away < distance) {
            distance = away;
            nearest = int(i);
        }
    }
    return nearest;
}

bool RhythmGraph::event(QEvent* event) {
    // The keys that choose and play a note are the graph's while it has the focus, not the
    // window's (which seek and pause).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<int> mark = mark_at(help->pos().x())) {
            QToolTip::showText(help->globalPos(), m_strip->mark_description(*mark), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void RhythmGraph::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_strip->m_marks.size());
    const std::optional<int> selected = m_strip->m_selected;
    if (count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        m_strip->select_mark(selected ? std::max(*selected - 1, 0) : count - 1);
        break;
    case Qt::Key_Right:
        m_strip->select_mark(selected ? std::min(*selected + 1, count - 1) : 0);
        break;
    case Qt::Key_Home:
        m_strip->select_mark(0);
        break;
    case Qt::Key_End:
        m_strip->select_mark(count - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_strip->play_mark(selected.value_or(0));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void RhythmGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<int> mark = mark_at(int(event->position().x()))) {
            m_strip->play_mark(*mark);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void RhythmGraph::mouseMoveEvent(QMouseEvent* event) {
    if (mark_at(int(event->position().x()))) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void RhythmGraph::paintEvent(QPaintEvent*) {
    const theme::Palette& palette = theme::current();
    const RhythmStrip& strip = *m_strip;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath outline;
    outline.addRoundedRect(frame, FRAME_RADIUS, FRAME_RADIUS);
    painter.fillPath(outline, palette.FIELD);
    painter.save();
    painter.setClipPath(outline);

    const QRectF area = plot_area();
    const QString message = !strip.m_analysed   ? ANALYSING
                            : !strip.m_readable ? UNREADABLE
                                                : QString();
    if (!message.isEmpty() || strip.m_frames <= 0) {
        painter.setPen(palette.TEXT_MUTED);
        painter.drawText(rect(), Qt::AlignCenter, message);
    } else {
        // The waveform, each pixel column the loudest and softest of its share.
        const auto columns = qint64(strip.m_envelope.size());
        const int width = std::max(int(area.width()), 1);
        const double middle = area.center().y();
        const double gain = area.height() / 2.0 / std::max(strip.m_peak, LEAST_PEAK);
        QColor wave = palette.TEXT_MUTED;
        wave.setAlpha(WAVEFORM_ALPHA);
        painter.setPen(QPen(wave, 1.0));
        for (int x = 0; x < width && columns > 0; ++x) {
            const qint64 begin = x * columns / width;
            const qint64 end = std::max(begin + 1, (x + 1) * columns / width);
            float low = 0;
            float high = 0;
            for (qint64 c = begin; c < std::min(end, columns); ++c) {
                low = std::min(low, strip.m_envelope[size_t(c)].minimum);
                high = std::max(high, strip.m_envelope[size_t(c)].maximum);
            }
            const double px = area.left() + x + 0.5;
            painter.drawLine(QPointF(px, middle - high * gain - 0.5),
                             QPointF(px, middle - low * gain + 0.5));
        }

        // Beat lines, the bar lines stronger, and the half beats where they are the grid.
        const std::vector<rhythm::GridPoint>& beats = strip.m_info.beats;
        const double beat_gap =
            beats.size() >= 2
                ? (x_of(beats.back().frame) - x_of(beats.front().frame)) / double(beats.size() - 1)
                : 0.0;
        if (strip.m_resolution == rhythm::Resolution::HalfBeats &&
            beat_gap >= LEAST_HALF_LINE_GAP) {
            painter.setPen(QPen(palette.BORDER, 1.0, Qt::DotLine));
            for (const rhythm::GridPoint& point :
                 rhythm::grid_at(beats, rhythm::Resolution::HalfBeats)) {
                if (!point.bar_start) {
                    const double x = x_of(point.frame);
                    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
                }
            }
        }
        // The beats reach up into the lane of marks, so that a mark shows beside its beat.
        const QPen beat_pen(palette.BORDER, 1.0);
        const QPen bar_pen(palette.TEXT_MUTED, 2.0);
        for (const rhythm::GridPoint& point : beats) {
            if (!point.bar_start && beat_gap < LEAST_LINE_GAP) {
                continue;
            }
            const double x = x_of(point.frame);
            painter.setPen(point.bar_start ? bar_pen : beat_pen);
            painter.drawLine(QPointF(x, LANE_TOP), QPointF(x, area.bottom()));
        }

        // Each note: a thin line down through the waveform and its symbol in the lane above.
        const double lane_middle = LANE_TOP + LANE_HEIGHT / 2.0;
        for (size_t i = 0; i < strip.m_marks.size(); ++i) {
            const rhythm::PlacedOnset& mark = strip.m_marks[i];
            const QColor colour = colour_of(mark.closeness);
            const double x = x_of(mark.frame);
            const bool chosen = strip.m_selected == int(i);
            QColor line = colour;
            line.setAlpha(chosen ? 255 : NOTE_LINE_ALPHA);
            painter.setPen(QPen(line, chosen ? 2.0 : 1.0));
            painter.drawLine(QPointF(x, lane_middle + MARK_RADIUS + 2), QPointF(x, area.bottom()));
            painter.fillPath(mark_symbol(mark, QPointF(x, lane_middle)), colour);
            if (chosen) {
                painter.setPen(QPen(palette.FOCUS, 2.0));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(QPointF(x, lane_middle), SELECTED_RADIUS, SELECTED_RADIUS);
            }
        }

        if (strip.m_position && strip.m_info.sample_rate > 0) {
            const double x = x_of(*strip.m_position * strip.m_info.sample_rate / 1000);
            painter.setPen(QPen(palette.TEXT, 1.5));
            painter.drawLine(QPointF(x, LANE_TOP), QPointF(x, area.bottom()));
        }
    }
    painter.restore();

    // The frame shows the focus as the fields do.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(hasFocus() ? QPen(palette.FOCUS, 2.0) : QPen(palette.BORDER_SOFT, 1.0));
    painter.drawRoundedRect(frame, FRAME_RADIUS, FRAME_RADIUS);
}

} // namespace taktstube::media_player
