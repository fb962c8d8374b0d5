// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <future>
#include <optional>
#include <vector>

class QGraphicsDropShadowEffect;

namespace taktstube {

inline constexpr int TITLE_HEADER_HEIGHT = 160;
// Below this the banner is a slim band with the title alone.
inline constexpr int TITLE_HEADER_SLIM_HEIGHT = 60;
// Window heights from which the banner has its full height, and up to which it is slim: a low
// window gives its room to the pages.
inline constexpr int FULL_BANNER_WINDOW_HEIGHT = 1000;
inline constexpr int SLIM_BANNER_WINDOW_HEIGHT = 800;
inline constexpr int BEAT_INDICATOR_HEIGHT = 58;
inline constexpr double BEAT_RADIUS = 13.0;
inline constexpr double ACCENT_BEAT_RADIUS = 19.0;
inline constexpr double BEAT_SPACING = 54.0;
// Letters of average width an `ElidedLabel` keeps room for before its "…" when room is short.
// Counting average letters rather than those of the text keeps the least width of a row of labels
// the same whatever titles it happens to show.
inline constexpr int ELIDED_LABEL_MINIMUM_LETTERS = 11;

inline const QString STAT_TILE_EMPTY_VALUE = QStringLiteral("–");

// What assistive technology reads of the beat lamps.
inline const QString BEAT_INDICATOR_NAME = QStringLiteral("Taktschlag");
inline const QString BEAT_INDICATOR_STOPPED = QStringLiteral("angehalten");
inline const QString BEAT_INDICATOR_BEAT = QStringLiteral("Schlag %1 von %2");

// `text` as a tooltip shows it: tooltips read anything that looks like markup as markup, and a
// title or note from a shared collection must neither load a picture nor lay out a table.
QString plain_tooltip(const QString& text);

// Inset panel; the style sheet paints it through its object name.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
};

// Key figure with a caption below it.
class StatTile : public QWidget {
    Q_OBJECT
public:
    explicit StatTile(const QString& caption, const QString& value = STAT_TILE_EMPTY_VALUE,
                      QWidget* parent = nullptr);

    void set_value(const QString& text);
    QString value() const;
    QString caption() const;

private:
    QLabel* m_value_label;
    QLabel* m_caption_label;
};

// Background of the main window: wood grain (or a flat fill) under a dark shading.
class WoodPanel : public QWidget {
    Q_OBJECT
public:
    explicit WoodPanel(QWidget* parent = nullptr);

    void refresh_theme();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPixmap> m_texture;
};

// Title banner: the toned keyboard photograph under a veil, with the calligraphic title.
class TitleHeader : public QWidget {
    Q_OBJECT
public:
    TitleHeader(const QString& display_name, const QString& subtitle, QWidget* parent = nullptr);

    void refresh_theme();
    QSize sizeHint() const override;

    // The banner's height in a window of `window_height`: full from
    // FULL_BANNER_WINDOW_HEIGHT on, slim up to SLIM_BANNER_WINDOW_HEIGHT, in between in step.
    static int height_for_window(int window_height);
    // Takes the height for a window of `window_height`; the title follows in size.
    void fit_to_window_height(int window_height);

    QLabel* title_label() const { return m_title_label; }
    QLabel* subtitle_label() const { return m_subtitle_label; }
    QGraphicsDropShadowEffect* title_shadow() const { return m_shadow; }
    QString title_family() const { return m_family; }

    // Where a picture of `picture` size lands when it covers `area`: scaled with its
    // proportions until it covers, the overhang cut off evenly on both sides.
    static QRect cover_rect(const QSize& picture, const QSize& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Banner {
        QImage photo;
        QImage toned;
    };
    // Takes the photo over from its loading, once; waits for it if need be.
    void _take_banner();
    // The labels' style sheets, in the palette's colours and the title size of the height.
    void _style_labels();

    // The photo is read and toned on another thread while the window is being built: it is the
    // largest single piece of work of the start, and nothing else needs it before the banner is
    // first drawn.
    std::future<Banner> m_loading;
    QColor m_loading_tint;
    QImage m_photo;
    QPixmap m_toned;
    QPixmap m_scaled; // the toned copy at the size last painted
    int m_veil_alpha = 105;
    int m_title_pixels = 0;
    QString m_family;
    QLabel* m_title_label;
    QGraphicsDropShadowEffect* m_shadow;
    QLabel* m_subtitle_label;
};

// A row of lamps, one per beat of the bar; the first one is larger. Its accessible description
// says which beat sounds ("Schlag 2 von 4"), or that the lamps are stopped.
class BeatIndicator : public QWidget {
    Q_OBJECT
public:
    struct Lamp {
        QPointF centre;
        double radius = 0.0;
    };

    explicit BeatIndicator(QWidget* parent = nullptr);

    void set_beats_per_bar(int count);
    void set_active_beat(std::optional<int> index);

    int beats_per_bar() const { return m_beats_per_bar; }
    std::optional<int> active_beat() const { return m_active_beat; }
    // Centres and radii of the lamps at the widget's current size.
    std::vector<Lamp> lamps() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _describe_beat();

    int m_beats_per_bar = 2;
    std::optional<int> m_active_beat;
};

// A one-line label that shortens its text with "…" when it gets less room than the text needs,
// and then offers the whole text as its tooltip. It asks for the room of the whole text but makes
// do with that of a few letters, so a long title never widens the layout it stands in.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as painted at the label's current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Places its items side by side like words in a line of text and starts a new line where the
// next one no longer fits, so a row of buttons never makes its card wider than the room it gets.
// Items keep their preferred size; the spacing applies between items and between lines.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measuring unless `apply`); gives the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

} // namespace taktstube
