// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"

#include <QApplication>
#include <QPalette>

namespace taktstube::theme {

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the three colour palettes and a pointer to the one in use. Code that draws reads its
// colours through current(); use_palette() moves the pointer by name and drops the stylesheet and
// wood texture built from the old colours. application_palette() translates the palette in use
// into Qt's colour roles, and apply_palette() installs the result on the application. After a
// switch the caller therefore has to run apply_palette() and set a freshly built stylesheet
// itself. The pointer has no lock around it, so switching and reading belong on one thread.
QColor rgb(QRgb value) {
    return QColor(value);
}

// Constant-initialised, so it is valid before any other static object asks for it.
const Palette* g_current = &NUSSHOLZ;

} // namespace

// The name must stay equal to DEFAULT_PALETTE, because use_palette() falls back to that key and
// dereferences what it finds. rgb() yields opaque colours, so the two translucent fields,
// HEADER_VEIL and HEADER_SHADOW, use the four-argument QColor instead. The initialisers have to
// follow the order of the fields in Palette, and a colour left out would be an invalid QColor,
// which name() writes as black.
const Palette NUSSHOLZ = {
    .name = u"nussholz"_s,
    .label = u"Nussholz"_s,
    .description = u"Dunkles Nussholz mit Messing – der ursprüngliche Taktstubelook"_s,
    .WOOD_DEEP = rgb(0x180d05),
    .WOOD_DARK = rgb(0x2b1710),
    .WOOD_BASE = rgb(0x3c2415),
    .WOOD_LIGHT = rgb(0x5e3d23),
    .PANEL = rgb(0x241608),
    .PANEL_SOFT = rgb(0x31200f),
    .FIELD = rgb(0x1b1007),
    .FIELD_ALT = rgb(0x26180c),
    .GRID = rgb(0x3d2716),
    .BORDER = rgb(0x946234),
    .BORDER_SOFT = rgb(0x4a3018),
    .TEXT = rgb(0xf4e6ca),
    .TEXT_MUTED = rgb(0xc0a37c),
    .TEXT_DISABLED = rgb(0x83684e),
    .BRASS = rgb(0xc8912f),
    .BRASS_LIGHT = rgb(0xe6b955),
    .BRASS_DEEP = rgb(0x97671b),
    .BRASS_EDGE = rgb(0xf2cd84),
    .BRASS_GLOW = rgb(0xf4d495),
    .BRASS_TEXT = rgb(0xeccf9a),
    .INK = rgb(0x190e05),
    .HEADING = rgb(0xe6b955),
    .SELECTION = rgb(0xf6c453),
    .SELECTION_TEXT = rgb(0x292524),
    .SELECTION_BOX = rgb(0xfdf1d4),
    .SELECTION_BOX_FILL = rgb(0x33200d),
    .FOCUS = rgb(0xfff3d6),
    .DANGER = rgb(0x7d2418),
    .DANGER_LIGHT = rgb(0x9c3324),
    .DANGER_HOVER = rgb(0xb8402c),
    .DANGER_EDGE = rgb(0xbb5544),
    .DANGER_TEXT = rgb(0xfbe3dd),
    .ERROR_TEXT = rgb(0xf2a196),
    .RHYTHM_CLOSE = rgb(0x74c466),
    .RHYTHM_NEAR = rgb(0xe8aa3c),
    .RHYTHM_FAR = rgb(0xf0725c),
    .SEPIA = rgb(0xcfa878),
    .HEADER_VEIL = QColor(26, 14, 6, 105),
    .HEADER_VIGNETTE = Vignette{12, 6, 2, 130, 25, 150},
    .HEADER_TITLE = rgb(0xf2cd84),
    .HEADER_SUBTITLE = rgb(0xc0a37c),
    .HEADER_SHADOW = QColor(0, 0, 0, 235),
    .HEADER_FRAME = rgb(0x97671b),
    .HAS_WOOD_GRAIN = true,
    .PANEL_SHADING = Shading{90, 20, 110},
};

// The light palette turns some relations round: TEXT is dark on light panels, while INK is nearly
// white because it stands on dark BRASS_* fills. Code must not assume that INK is darker than its
// ground. The black shading is much weaker here, 38/8/46 against 90/20/110 in NUSSHOLZ.
const Palette AHORN = {
    .name = u"ahorn"_s,
    .label = u"Ahorn"_s,
    .description = u"Helles Holz mit dunkler Schrift – für helle Zimmer und Tageslicht"_s,
    .WOOD_DEEP = rgb(0xb08f60),
    .WOOD_DARK = rgb(0xc6a87d),
    .WOOD_BASE = rgb(0xdfc79e),
    .WOOD_LIGHT = rgb(0xf0e0c0),
    .PANEL = rgb(0xfbf5e9),
    .PANEL_SOFT = rgb(0xf4ebd9),
    .FIELD = rgb(0xfffdf8),
    .FIELD_ALT = rgb(0xf6efe1),
    .GRID = rgb(0xddcbaa),
    .BORDER = rgb(0xa5814e),
    .BORDER_SOFT = rgb(0xcdb591),
    .TEXT = rgb(0x372414),
    .TEXT_MUTED = rgb(0x594733),
    .TEXT_DISABLED = rgb(0x9a846b),
    .BRASS = rgb(0x8a5c14),
    .BRASS_LIGHT = rgb(0x8d631b),
    .BRASS_DEEP = rgb(0x6b460c),
    .BRASS_EDGE = rgb(0xac8027),
    .BRASS_GLOW = rgb(0x9f7121),
    .BRASS_TEXT = rgb(0x5c3c0a),
    .INK = rgb(0xfff8e8),
    .HEADING = rgb(0x6b460c),
    .SELECTION = rgb(0xe0a92c),
    .SELECTION_TEXT = rgb(0x2a1c0c),
    .SELECTION_BOX = rgb(0xfffdf5),
    .SELECTION_BOX_FILL = rgb(0x4a3218),
    .FOCUS = rgb(0x2b1a0a),
    .DANGER = rgb(0x96301e),
    .DANGER_LIGHT = rgb(0xb03b26),
    .DANGER_HOVER = rgb(0xc44a32),
    .DANGER_EDGE = rgb(0x7d2517),
    .DANGER_TEXT = rgb(0xfff2ee),
    .ERROR_TEXT = rgb(0x96301e),
    .RHYTHM_CLOSE = rgb(0x2e7d32),
    .RHYTHM_NEAR = rgb(0x9a5b00),
    .RHYTHM_FAR = rgb(0xc0281c),
    .SEPIA = rgb(0xf0dcbb),
    .HEADER_VEIL = QColor(255, 246, 230, 120),
    .HEADER_VIGNETTE = Vignette{255, 250, 238, 150, 30, 170},
    .HEADER_TITLE = rgb(0x6b460c),
    .HEADER_SUBTITLE = rgb(0x5c4630),
    .HEADER_SHADOW = QColor(255, 250, 236, 235),
    .HEADER_FRAME = rgb(0xa8834f),
    .HAS_WOOD_GRAIN = true,
    .PANEL_SHADING = Shading{38, 8, 46},
};

// The BRASS_* fields hold blues here. With HAS_WOOD_GRAIN off, contrast_pairs() takes WOOD_BASE as
// both the darkest and the lightest window ground.
const Palette NACHTBLAU = {
    .name = u"nachtblau"_s,
    .label = u"Nachtblau"_s,
    .description = u"Dunkles Schieferblau ohne Maserung – ruhig und kühl"_s,
    .WOOD_DEEP = rgb(0x0c131d),
    .WOOD_DARK = rgb(0x141d2a),
    .WOOD_BASE = rgb(0x1b2634),
    .WOOD_LIGHT = rgb(0x293a50),
    .PANEL = rgb(0x121a25),
    .PANEL_SOFT = rgb(0x1a2431),
    .FIELD = rgb(0x0e1620),
    .FIELD_ALT = rgb(0x141d29),
    .GRID = rgb(0x26364a),
    .BORDER = rgb(0x4e7094),
    .BORDER_SOFT = rgb(0x2b3d52),
    .TEXT = rgb(0xe4ebf4),
    .TEXT_MUTED = rgb(0x9db0c7),
    .TEXT_DISABLED = rgb(0x61748a),
    .BRASS = rgb(0x4a86bf),
    .BRASS_LIGHT = rgb(0x6ea6dc),
    .BRASS_DEEP = rgb(0x3e78ad),
    .BRASS_EDGE = rgb(0x96c4e9),
    .BRASS_GLOW = rgb(0xaed3f0),
    .BRASS_TEXT = rgb(0xb0cee9),
    .INK = rgb(0x05090e),
    .HEADING = rgb(0x96c4e9),
    .SELECTION = rgb(0x6ea6dc),
    .SELECTION_TEXT = rgb(0x0a1119),
    .SELECTION_BOX = rgb(0xeff6fd),
    .SELECTION_BOX_FILL = rgb(0x14202e),
    .FOCUS = rgb(0xf2f8ff),
    .DANGER = rgb(0x8b2f2f),
    .DANGER_LIGHT = rgb(0xa94040),
    .DANGER_HOVER = rgb(0xbe4444),
    .DANGER_EDGE = rgb(0xc46b6b),
    .DANGER_TEXT = rgb(0xfce8e8),
    .ERROR_TEXT = rgb(0xf0a3a3),
    .RHYTHM_CLOSE = rgb(0x5ec98c),
    .RHYTHM_NEAR = rgb(0xe6b44a),
    .RHYTHM_FAR = rgb(0xf27b7b),
    .SEPIA = rgb(0x8ea4bd),
    .HEADER_VEIL = QColor(10, 18, 28, 125),
    .HEADER_VIGNETTE = Vignette{6, 11, 18, 140, 30, 160},
    .HEADER_TITLE = rgb(0x96c4e9),
    .HEADER_SUBTITLE = rgb(0x9db0c7),
    .HEADER_SHADOW = QColor(0, 0, 0, 235),
    .HEADER_FRAME = rgb(0x33638f),
    .HAS_WOOD_GRAIN = false,
    .PANEL_SHADING = Shading{70, 16, 90},
};
// The result points at one of the static palettes, so it is not owned by the caller and must not
// be deleted.
const Palette* palette_named(const QString& name) {
    for (const Palette* palette : PALETTES) {
        if (palette->name == name) {
            return palette;
        }
    }
    return nullptr;
}

// A reference kept across use_palette() goes on showing the earlier palette, so fetch it anew for
// each use.
const Palette& current() {
    return *g_current;
}

const Palette& current_palette() {
    return *g_current;
}

// These are the keys that use_palette() takes, in the order of PALETTES, not the labels meant for
// display.
QStringList palette_names() {
    QStringList names;
    for (const Palette* palette : PALETTES) {
        names.append(palette->name);
    }
    return names;
}

const Palette& use_palette(const QString& name) {
    const Palette* chosen = palette_named(name);
    // An unknown key is no error: "Ahorn" with a capital A matches nothing, so nussholz becomes
    // current. The default must be found here, or g_current would be null.
    g_current = chosen ? chosen : palette_named(DEFAULT_PALETTE);
    // The cached sheet does not record which palette it was built from, so without this call
    // stylesheet() would go on returning the old colours.
    _forget_stylesheet();
    _forget_wood_texture();
    return *g_current;
}

// Built anew on each call from the palette in use, so nothing here needs dropping on a switch.
QPalette application_palette() {
    const Palette& p = current();
    QPalette palette;
    // Several roles share one field, such as TEXT for window, field, button and tooltip text.
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, p.WOOD_DEEP},
        {QPalette::WindowText, p.TEXT},
        {QPalette::Base, p.FIELD},
        {QPalette::AlternateBase, p.FIELD_ALT},
        {QPalette::Text, p.TEXT},
        {QPalette::PlaceholderText, p.TEXT_MUTED},
        {QPalette::Button, p.WOOD_BASE},
        {QPalette::ButtonText, p.TEXT},
        {QPalette::BrightText, p.BRASS_LIGHT},
        {QPalette::ToolTipBase, p.PANEL_SOFT},
        {QPalette::ToolTipText, p.TEXT},
        {QPalette::Highlight, p.SELECTION},
        {QPalette::HighlightedText, p.SELECTION_TEXT},
        {QPalette::Link, p.BRASS_LIGHT},
    };
    // QPalette::All writes the active, inactive and disabled groups alike.
    for (const auto& [role, colour] : roles) {
        palette.setColor(QPalette::All, role, colour);
    }
    // This must come after the loop above, which has just given the disabled group the normal text
    // colours and would overwrite these three.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, p.TEXT_DISABLED);
    }
    return palette;
}

// Sets the colour roles only; the stylesheet has to be set separately.
void apply_palette(QApplication& application) {
    application.setPalette(application_palette());
}

} // namespace taktstube::theme
