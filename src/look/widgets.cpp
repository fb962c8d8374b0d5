// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/widgets.h"

#include "core/assets.h"
#include "look/theme.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString BANNER_PHOTO = u"harmonica_keyboard_many_keys_banner.jpg"_s;
const QString TITLE_FONT_FILE = u"GreatVibes-Regular.ttf"_s;
const QString FALLBACK_TITLE_FAMILY = u"Segoe Script"_s;

constexpr int TITLE_FONT_POINTS = 44;
// The title's size at the full and at the slim banner height; in between it follows the height.
constexpr int FULL_TITLE_PIXELS = 58;
constexpr int SLIM_TITLE_PIXELS = 34;
// Below this banner height the subtitle would crowd the title, so the band shows the title alone.
constexpr int SUBTITLE_BANNER_HEIGHT = 100;
constexpr int DEFAULT_VEIL_ALPHA = 105;
constexpr qreal TITLE_SHADOW_BLUR = 26.0;
constexpr qreal BANNER_CORNER_RADIUS = 12.0;
constexpr qreal BANNER_FRAME_WIDTH = 1.4;
constexpr qreal BEAT_RIM_WIDTH = 1.6;
constexpr int BEAT_FONT_POINTS = 13;

// Maps the banner height linearly to a font size between 34 and 58 pixels. The clamp holds heights
// outside the slim-to-full range at the two ends; a height halfway between gives 34 + 24 / 2 = 46.
// Multiplying before the integer division keeps the steps in between, as the fraction alone would
// be cut to 0.
int title_pixels(int banner_height) {
    const int span = TITLE_HEADER_HEIGHT - TITLE_HEADER_SLIM_HEIGHT;
    const int above_slim = std::clamp(banner_height - TITLE_HEADER_SLIM_HEIGHT, 0, span);
    return SLIM_TITLE_PIXELS + (FULL_TITLE_PIXELS - SLIM_TITLE_PIXELS) * above_slim / span;
}

// Registering the same file twice would only add a second copy of the same family.
QString title_font_family() {
    // The static initialiser runs on the first call only, so the font is registered once and later
    // banners share the family name. addApplicationFont returns -1 when the file cannot be used,
    // which leads to the fallback family.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(asset_path(TITLE_FONT_FILE));
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? FALLBACK_TITLE_FAMILY : families.first();
    }();
    return family;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Card and StatTile

Card::Card(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"card"_s);
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute a background set for the object name would not show.
    setAttribute(Qt::WA_StyledBackground);
}

StatTile::StatTile(const QString& caption, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_value_label(new QLabel(value, this))
    , m_caption_label(new QLabel(caption, this)) {
    setObjectName(u"statTile"_s);
    setAttribute(Qt::WA_StyledBackground);
    m_value_label->setObjectName(u"statValue"_s);
    m_caption_label->setObjectName(u"statCaption"_s);
    m_caption_label->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(2);
    layout->addWidget(m_value_label);
    layout->addWidget(m_caption_label);
}

void StatTile::set_value(const QString& text) {
    m_value_label->setText(text);
}

QString StatTile::value() const {
    return m_value_label->text();
}

QString StatTile::caption() const {
    return m_caption_label->text();
}

// ---------------------------------------------------------------------------------------------
// WoodPanel

WoodPanel::WoodPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"woodPanel"_s);
    refresh_theme();
}

// Call after the palette has changed. The texture is dropped when the palette has no grain, and
// its absence is what makes paintEvent fill the panel with a flat colour.
void WoodPanel::refresh_theme() {
    if (theme::current().HAS_WOOD_GRAIN) {
        m_texture = theme::wood_texture();
    } else {
        m_texture.reset();
    }
    update();
}

void WoodPanel::paintEvent(QPaintEvent*) {
    const theme::Palette& palette = theme::current();
    QPainter painter(this);
    // wood_texture can also hand back a null pixmap when there are no pixels to build it from, so
    // an engaged m_texture alone does not prove that there is something to tile.
    if (!m_texture || m_texture->isNull()) {
        painter.fillRect(rect(), palette.WOOD_BASE);
    } else {
        painter.drawTiledPixmap(rect(), *m_texture);
    }

    // Black of varying opacity is laid over the wood, so the shading darkens grain and flat ground
    // alike without a tile of its own for each panel height.
    const theme::Shading& shading = palette.PANEL_SHADING;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0, 0, 0, shading.top));
    gradient.setColorAt(0.35, QColor(0, 0, 0, shading.middle));
    gradient.setColorAt(1.0, QColor(0, 0, 0, shading.bottom));
    painter.fillRect(rect(), gradient);
}

// ---------------------------------------------------------------------------------------------
// TitleHeader

TitleHeader::TitleHeader(const QString& display_name, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_loading_tint(theme::current().SEPIA)
    , m_veil_alpha(DEFAULT_VEIL_ALPHA)
    , m_family(title_font_family())
    , m_title_label(new QLabel(display_name, this))
    , m_shadow(new QGraphicsDropShadowEffect(this))
    , m_subtitle_label(new QLabel(subtitle, this)) {
    setObjectName(u"titleHeader"_s);
    // The height is fixed before refresh_theme runs below, because _style_labels derives the title
    // size from height().
    setFixedHeight(TITLE_HEADER_HEIGHT);

    m_title_label->setAlignment(Qt::AlignCenter);
    m_title_label->setFont(QFont(m_family, TITLE_FONT_POINTS));
    m_shadow->setBlurRadius(TITLE_SHADOW_BLUR);
    m_shadow->setOffset(0, 3);
    m_title_label->setGraphicsEffect(m_shadow);

    m_subtitle_label->setAlignment(Qt::AlignCenter);

    // Path and tint are captured by value, so the loading thread touches neither the widget nor
    // the current palette. It works on QImage alone; the step to QPixmap, which belongs to the GUI
    // thread, is left to _take_banner.
    const auto load = [path = asset_path(BANNER_PHOTO), tint = m_loading_tint] {
        Banner banner;
        try {
            // A file that cannot be read does not throw but leaves the photo null. sepia_image
            // passes the null on, and paintEvent then skips the picture.
            banner.photo.load(path);
            banner.toned = theme::sepia_image(banner.photo, tint);
        } catch (...) {
            // Without memory for the picture the banner shows its plain ground.
            banner = {};
        }
        return banner;
    };
    try {
        m_loading = std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        // No thread to be had: the photo is loaded when it is first needed.
        m_loading = std::async(std::launch::deferred, load);
    }
    refresh_theme();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 3, 24, 9);
    layout->setSpacing(0);
    layout->addWidget(m_title_label, 1);
    layout->addWidget(m_subtitle_label);
}

// Moves the loaded banner into the widget, once. get() waits for a load still running, or runs a
// deferred one here and now, and leaves the future invalid, so later calls return at once.
void TitleHeader::_take_banner() {
    if (!m_loading.valid()) {
        return;
    }
    Banner banner = m_loading.get();
    m_photo = std::move(banner.photo);
    m_toned = QPixmap::fromImage(std::move(banner.toned));
    // paintEvent compares only sizes to decide whether to scale again, so a scaled copy of the
    // former picture would stay on screen if it were kept.
    m_scaled = QPixmap();
}

void TitleHeader::refresh_theme() {
    const theme::Palette& palette = theme::current();
    // A loading under way already tones in the current tint.
    if (!m_loading.valid() || m_loading_tint != palette.SEPIA) {
        // The load must be collected before toning: it fills m_photo, and if it were taken later
        // it would overwrite m_toned with the tint it started with. When nothing is pending this
        // does nothing and the photo at hand is toned afresh.
        _take_banner();
        m_toned = theme::sepia_pixmap(m_photo);
        m_scaled = QPixmap();
    }
    m_veil_alpha = palette.HEADER_VEIL.alpha();
    m_shadow->setColor(palette.HEADER_SHADOW);
    _style_labels();
    update();
}

void TitleHeader::_style_labels() {
    const theme::Palette& palette = theme::current();
    // The size is remembered so that resizeEvent can tell whether the title needs a new style
    // sheet. In the text below, the first arg fills %1, the colour, although %2 stands before it.
    m_title_pixels = title_pixels(height());
    m_title_label->setStyleSheet(u"font-family: 'Great Vibes'; font-size: %2px; "
                                 "letter-spacing: 2px; color: %1; background: transparent;"_s
                                     .arg(palette.HEADER_TITLE.name())
                                     .arg(m_title_pixels));
    m_subtitle_label->setStyleSheet(
        u"font-size: 16px; font-weight: 600; letter-spacing: 1px; "
        "color: %1; background: transparent;"_s.arg(palette.HEADER_SUBTITLE.name()));
}

QSize TitleHeader::sizeHint() const {
    return {800, TITLE_HEADER_HEIGHT};
}

// Interpolates between the slim and the full banner as title_pixels does for the font: a window
// halfway between the two limits gets a banner halfway between the two heights, rounded down, and
// windows beyond the limits get the nearer end.
int TitleHeader::height_for_window(int window_height) {
    const int span = FULL_BANNER_WINDOW_HEIGHT - SLIM_BANNER_WINDOW_HEIGHT;
    const int above_slim = std::clamp(window_height - SLIM_BANNER_WINDOW_HEIGHT, 0, span);
    return TITLE_HEADER_SLIM_HEIGHT +
           (TITLE_HEADER_HEIGHT - TITLE_HEADER_SLIM_HEIGHT) * above_slim / span;
}

// Changing the fixed height leads to resizeEvent, which adapts subtitle, margins and title size,
// so nothing else has to be updated here.
void TitleHeader::fit_to_window_height(int window_height) {
    setFixedHeight(height_for_window(window_height));
}

void TitleHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool slim = height() < SUBTITLE_BANNER_HEIGHT;
    m_subtitle_label->setVisible(!slim);
    // Without the subtitle the title sits in the middle of the band.
    layout()->setContentsMargins(24, slim ? 2 : 3, 24, slim ? 2 : 9);
    // A style sheet set anew polishes the label again: only when the size really changes.
    if (title_pixels(height()) != m_title_pixels) {
        _style_labels();
    }
}

// Finds where a picture must be drawn to cover the area without distortion, cutting off what hangs
// over. A 400 x 200 picture in a 100 x 100 area is scaled to 200 x 100 and placed at (-50, 0),
// losing 50 pixels on either side.
QRect TitleHeader::cover_rect(const QSize& picture, const QSize& area) {
    const QSize scaled = picture.scaled(area, Qt::KeepAspectRatioByExpanding);
    // Floor division, so that an odd overhang leaves its extra pixel on the right and bottom.
    const auto half = [](int difference) { return static_cast<int>(std::floor(difference / 2.0)); };
    return {QPoint(half(area.width() - scaled.width()), half(area.height() - scaled.height())),
            scaled};
}

void TitleHeader::paintEvent(QPaintEvent*) {
    const theme::Palette& palette = theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BANNER_CORNER_RADIUS,
                         BANNER_CORNER_RADIUS);
    painter.setClipPath(frame);

    painter.fillRect(rect(), palette.WOOD_DEEP);
    // The first paint may wait here for the loading thread. Until then a theme change with the
    // same tint leaves the picture alone.
    _take_banner();
    if (!m_toned.isNull()) {
        const QRect target = cover_rect(m_toned.size(), size());
        // Scaling a large photo on every repaint would be wasteful; keep the last size.
        if (m_scaled.size() != target.size()) {
            // The target already has the photo's proportions from cover_rect, so ignoring the
            // aspect ratio gives exactly its size. Keeping the ratio could round differently, and
            // the size test would then fail on each repaint.
            m_scaled =
                m_toned.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawPixmap(target.topLeft(), m_scaled);
    }

    QColor veil = palette.HEADER_VEIL;
    veil.setAlpha(m_veil_alpha);
    painter.fillRect(rect(), veil);

    const theme::Vignette& vignette = palette.HEADER_VIGNETTE;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, vignette.top());
    gradient.setColorAt(0.45, vignette.middle());
    gradient.setColorAt(1.0, vignette.bottom());
    painter.fillRect(rect(), gradient);

    // The frame line is centred on the path that served as the clip; with clipping still on, the
    // outer half of the line would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(palette.HEADER_FRAME, BANNER_FRAME_WIDTH));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

// ---------------------------------------------------------------------------------------------
// BeatIndicator

BeatIndicator::BeatIndicator(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(BEAT_INDICATOR_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(BEAT_INDICATOR_NAME);
    _describe_beat();
}

void BeatIndicator::set_beats_per_bar(int count) {
    // At least one beat is kept because lamps() divides the width by this number.
    m_beats_per_bar = std::max(count, 1);
    // The old index may lie beyond the end of the new bar, so no lamp stays lit until
    // set_active_beat is called again.
    m_active_beat.reset();
    _describe_beat();
    update();
}

// The index counts from 0, while the lamp numbers and the spoken description count from 1: index 0
// lights the accented lamp and is described as beat 1. An empty value means stopped.
void BeatIndicator::set_active_beat(std::optional<int> index) {
    m_active_beat = index;
    _describe_beat();
    update();
}

void BeatIndicator::_describe_beat() {
    // A changed description is announced by Qt itself (QAccessible::DescriptionChanged).
    setAccessibleDescription(m_active_beat
                                 ? BEAT_INDICATOR_BEAT.arg(*m_active_beat + 1).arg(m_beats_per_bar)
                                 : BEAT_INDICATOR_STOPPED);
}

// Lays the lamps out from the left, each in the middle of its own slot. When the usual spacing
// would overrun the width, the slots share it evenly: 8 beats squeezed into 400 pixels get slots
// of 50, with centres at 25, 75 and so on up to 375.
std::vector<BeatIndicator::Lamp> BeatIndicator::lamps() const {
    double spacing = BEAT_SPACING;
    if (spacing * m_beats_per_bar > width()) {
        spacing = static_cast<double>(width()) / m_beats_per_bar;
    }
    const double centre_y = height() / 2.0;
    std::vector<Lamp> result;
    result.reserve(static_cast<std::size_t>(m_beats_per_bar));
    for (int i = 0; i < m_beats_per_bar; ++i) {
        result.push_back({QPointF(spacing / 2.0 + spacing * i, centre_y),
                          i == 0 ? ACCENT_BEAT_RADIUS : BEAT_RADIUS});
    }
    return result;
}

void BeatIndicator::paintEvent(QPaintEvent*) {
    const theme::Palette& palette = theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont number_font(font().family(), BEAT_FONT_POINTS);
    number_font.setBold(true);
    painter.setFont(number_font);

    const std::vector<Lamp> row = lamps();
    for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        const Lamp& lamp = row[static_cast<std::size_t>(i)];
        // An empty optional compares unequal to every index, so a stopped indicator draws all its
        // lamps unlit without a separate case.
        const bool sounding = m_active_beat == i;
        QColor fill = palette.FIELD;
        QColor rim = palette.BORDER;
        if (sounding) {
            fill = i == 0 ? palette.BRASS_LIGHT : palette.BRASS;
            rim = palette.BRASS_EDGE;
        }
        painter.setPen(QPen(rim, BEAT_RIM_WIDTH));
        painter.setBrush(fill);
        const QRectF square(lamp.centre.x() - lamp.radius, lamp.centre.y() - lamp.radius,
                            2 * lamp.radius, 2 * lamp.radius);
        painter.drawEllipse(square);

        painter.setPen(sounding ? palette.INK : palette.TEXT_MUTED);
        painter.drawText(square, Qt::AlignCenter, QString::number(i + 1));
    }
}

// Qt tooltips guess whether a text is markup, so a name such as <b>Solo</b> would lose its tags
// and appear in bold. Escaping keeps the characters visible, and normal white space lets long text
// wrap.
QString plain_tooltip(const QString& text) {
    // Text that would not be taken for markup is shown as it stands; anything else is escaped.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// ---------------------------------------------------------------------------------------------
// ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // paintEvent draws the characters literally, so QLabel must measure them literally too when it
    // works out the size hints.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const {
    // Enough for a few letters and the ellipsis, never more than the whole text.
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int few = ELIDED_LABEL_MINIMUM_LETTERS * metrics.averageCharWidth() +
                    metrics.horizontalAdvance(u'…') + margins.left() + margins.right();
    const QSize whole = QLabel::minimumSizeHint();
    // Only the width is lowered. This lets a layout make the label narrower than its text, which
    // is when the ellipsis comes into play.
    return {std::min(few, whole.width()), whole.height()};
}

// elidedText returns the text unchanged when it fits, so comparing the result with text() tells
// whether something was cut; resizeEvent relies on this for the tooltip.
QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // Replaces QLabel's own drawing, which would clip the text without an ellipsis. Going through
    // the style keeps the disabled look and mirrors the alignment in right-to-left layouts.
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), option.palette,
                          isEnabled(), shown_text(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    setToolTip(shown_text() != text() ? plain_tooltip(text()) : QString());
}

// ---------------------------------------------------------------------------------------------
// FlowLayout

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    // The layout owns its items, and QLayout does not delete those of a subclass. takeAt returns
    // null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // value() yields null for an index out of range, as QLayout requires of itemAt; at() would not
    // allow such an index.
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    // From here the caller owns the item and must delete it or hand it to another layout.
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // A trial run that moves nothing. The height of 0 does no harm, since arrange wraps by the
    // width and never reads the height.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The widest item alone on its line.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // The gap is added only between items, so the first one brings none.
        width += (width > 0 ? std::max(spacing(), 0) : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Fills lines from left to right and returns the height needed, margins included. With a gap of 6
// and 100 pixels of width, three items 40 wide start at 0, at 46 and, since 92 + 40 exceeds 100,
// at 0 on the next line. heightForWidth and setGeometry share this code, so the height promised
// matches the placement.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // A style may report a negative spacing when it has no uniform one; taken as it is, it would
    // make items overlap.
    const int gap = std::max(spacing(), 0);
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    // The items of the line being filled, placed once its height is known: a field beside a
    // taller button sits in the middle of the line, as in a row of a box layout.
    QList<std::pair<QLayoutItem*, QRect>> line;
    const auto place_line = [&] {
        if (apply) {
            for (auto& [item, placed] : line) {
                placed.moveTop(y + (line_height - placed.height()) / 2);
                item->setGeometry(placed);
            }
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1: an item ending exactly at
        // the edge still fits. The first test keeps an item wider than the whole area on the line
        // it starts, instead of leaving an empty line above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            // The finished line must be placed before y and line_height change, because place_line
            // reads both by reference.
            place_line();
            x = area.x();
            y += line_height + gap;
            line_height = 0;
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + gap;
        line_height = std::max(line_height, hint.height());
    }
    // No further item follows to close the last line, so it is placed here. Without any visible
    // items the line is empty and the height returned is just the margins.
    place_line();
    const QMargins margins = contentsMargins();
    return y + line_height - rect.y() + margins.bottom();
}

} // namespace taktstube
