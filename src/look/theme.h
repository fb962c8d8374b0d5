// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The look of the program: the three palettes and the application palette, the application
// stylesheet with its generated line icons, the wood grain tile and sepia toning.
//
// Colours are read from the current palette at the moment they are used:
//     painter.setPen(theme::current().TEXT);
//     if (theme::current().HAS_WOOD_GRAIN) ...

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class QApplication;
class QByteArray;
class QIcon;
class QImage;
class QPalette;
class QPixmap;

namespace taktstube::theme {

// ---------------------------------------------------------------------------------------------
// Palettes

// Black shading laid over the main background: alpha at the top, at 35 % of the height and at
// the bottom.
struct Shading {
    int top = 90;
    int middle = 20;
    int bottom = 110;

    bool operator==(const Shading&) const = default;
};

// Vertical shading over the banner: one colour, alpha at the top, at 45 % of the height and at
// the bottom.
struct Vignette {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha_top = 0;
    int alpha_middle = 0;
    int alpha_bottom = 0;

    QColor with_alpha(int alpha) const { return QColor(red, green, blue, alpha); }
    QColor top() const { return with_alpha(alpha_top); }
    QColor middle() const { return with_alpha(alpha_middle); }
    QColor bottom() const { return with_alpha(alpha_bottom); }

    bool operator==(const Vignette&) const = default;
};

// One complete colour appearance. Field names are the program's colour vocabulary; in the
// light and blue palettes WOOD_* means the base surface and BRASS_* the accent colour.
// Colours are opaque unless the field carries an alpha (HEADER_VEIL, HEADER_SHADOW).
// QColor::name() gives the "#rrggbb" text form used in the stylesheet.
struct Palette {
    QString name;        // key stored in the settings
    QString label;       // entry of the "Ansicht" menu
    QString description; // tooltip of that entry

    QColor WOOD_DEEP;
    QColor WOOD_DARK;
    QColor WOOD_BASE;
    QColor WOOD_LIGHT;
    QColor PANEL;
    QColor PANEL_SOFT;
    QColor FIELD;
    QColor FIELD_ALT;
    QColor GRID;
    QColor BORDER;
    QColor BORDER_SOFT;
    QColor TEXT;
    QColor TEXT_MUTED;
    QColor TEXT_DISABLED;
    QColor BRASS;
    QColor BRASS_LIGHT;
    QColor BRASS_DEEP;
    QColor BRASS_EDGE;
    QColor BRASS_GLOW;
    QColor BRASS_TEXT;
    QColor INK;
    QColor HEADING;
    QColor SELECTION;
    QColor SELECTION_TEXT;
    QColor SELECTION_BOX;
    QColor SELECTION_BOX_FILL;
    // The keyboard focus ring: 3:1 at least against every ground and field fill it can touch.
    QColor FOCUS;
    QColor DANGER;
    QColor DANGER_LIGHT;
    QColor DANGER_HOVER;
    QColor DANGER_EDGE;
    QColor DANGER_TEXT;
    QColor ERROR_TEXT;
    // A note's mark in the rhythm strip by how close it came to its beat: within ±20 ms, to
    // ±40 ms, beyond. Each stands out 3:1 from FIELD, the strip's ground.
    QColor RHYTHM_CLOSE;
    QColor RHYTHM_NEAR;
    QColor RHYTHM_FAR;
    QColor SEPIA;

    QColor HEADER_VEIL; // with alpha
    Vignette HEADER_VIGNETTE;
    QColor HEADER_TITLE;
    QColor HEADER_SUBTITLE;
    QColor HEADER_SHADOW; // with alpha
    QColor HEADER_FRAME;
    bool HAS_WOOD_GRAIN = true;
    Shading PANEL_SHADING;
};

extern const Palette NUSSHOLZ;
extern const Palette AHORN;
extern const Palette NACHTBLAU;

// In menu order: nussholz, ahorn, nachtblau.
inline constexpr std::array<const Palette*, 3> PALETTES = {&NUSSHOLZ, &AHORN, &NACHTBLAU};
inline const QString DEFAULT_PALETTE = QStringLiteral("nussholz");

// The palette with exactly this name (case counts), or nullptr.
const Palette* palette_named(const QString& name);

// The current palette; the shared colour vocabulary is read through it (theme::current().TEXT).
const Palette& current();
// The same as current(), under its long name.
const Palette& current_palette();
QStringList palette_names();

// Makes the named palette current (unknown names give the default) and drops the cached
// stylesheet and wood texture, even when the palette was already current. Applies nothing to
// the application; callers do that.
const Palette& use_palette(const QString& name);

// The application palette built from the current palette, Disabled group included.
QPalette application_palette();
// Installs application_palette() on the application.
void apply_palette(QApplication& application);

// ---------------------------------------------------------------------------------------------
// Stylesheet and icons

inline const QString UI_FONT =
    QStringLiteral("\"Segoe UI\", \"Noto Sans\", \"DejaVu Sans\", sans-serif");

// The template of the application stylesheet; "$NAME" stands for a value.
extern const QString STYLESHEET_TEMPLATE;

// Replaces every "$NAME" (NAME = the longest run of letters, digits and underscores) that has a
// value; placeholders without a value are left as they are.
QString _fill_placeholders(const QString& text, const QHash<QString, QString>& values);

// The complete stylesheet for the current palette; cached until the next use_palette.
QString stylesheet();

// One colour drawn on another as the stylesheet (or a widget of this library) puts them on screen:
// text on its ground, a border or symbol on what surrounds it, the focus ring on what it touches.
// `minimum` is the WCAG 2 contrast the pair needs: 4.5 for text, 3 for large text and for
// borders, symbols and the focus ring. A foreground with alpha is drawn over the background.
struct ColourPair {
    QString name;
    QColor foreground;
    QColor background;
    double minimum = 4.5;
};
// Every such pair of the current palette, built from the same fields and fills as the sheet.
QList<ColourPair> contrast_pairs();

struct IconTemplate {
    QString name;
    QString svg; // "{colour}" marks where the colour text goes
};
extern const std::array<IconTemplate, 18> ICON_TEMPLATES;

// Path (forward slashes) of the icon `name` drawn in `colour` ("#" and six hex digits), in the
// program's temporary icon directory. The file is written on the first request only. Gives an
// empty text for an unknown icon name, a malformed colour, or when the file cannot be written.
QString icon_path(const QString& name, const QString& colour);
QString icon_path(const QString& name, const QColor& colour);
QString _icon_url(const QString& name, const QString& colour);
// Removes the icon directory at the end of the program; a later request makes a new one.
void remove_icon_folder();
// The icon `name` drawn in `colour`, loaded once and shared: every QIcon made from a path reads
// and draws its file anew, which a table building a button per row would pay for every row.
// A null icon where icon_path gives no path.
QIcon icon(const QString& name, const QColor& colour);

// ---------------------------------------------------------------------------------------------
// Wood texture and sepia

inline constexpr int TEXTURE_SIZE = 256;
inline constexpr int TEXTURE_RINGS = 7;
inline constexpr double TEXTURE_HIGHLIGHT = 0.5;

// Grain value at column x, row y of a tile of edge `size` (periodic in x and y with `size`).
double _wood_grain(int x, int y, int size);
// RGB888 bytes of a square tile, rows from the top without gaps (size * size * 3 bytes).
QByteArray _wood_pixels(int size);
// The tile in the current palette's wood colours; cached per size (two sizes at most).
QPixmap wood_texture(int size = TEXTURE_SIZE);

// A new pixmap in the current palette's SEPIA tint scaled by grey value; null stays null.
QPixmap sepia_pixmap(const QImage& image);
QPixmap sepia_pixmap(const QPixmap& pixmap);
// The same in the given tint, as an opaque picture; safe on any thread.
QImage sepia_image(const QImage& image, const QColor& tint);

// Cache drops used by use_palette.
void _forget_stylesheet();
void _forget_wood_texture();

} // namespace taktstube::theme
