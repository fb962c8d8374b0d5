// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace taktstube::theme {

using namespace Qt::Literals::StringLiterals;

// Gradients run from the top (stop 0) to the bottom (stop 1) of the styled box.
const QString STYLESHEET_TEMPLATE = uR"(
QWidget {
    color: $TEXT;
    font-family: $UI_FONT;
    font-size: 16px;
}
QMainWindow {
    background-color: $WOOD_DEEP;
}
QLabel {
    background: transparent;
}
QLabel#pageHint {
    color: $TEXT_MUTED;
    font-size: 15px;
}
QLabel#emptyHint {
    color: $TEXT_MUTED;
    font-size: 17px;
}
QLabel#cardTitle {
    color: $HEADING;
    font-size: 23px;
    font-weight: 700;
}
QLabel#errorLabel {
    color: $ERROR_TEXT;
    font-weight: 600;
}
QDialog, QMessageBox {
    background-color: $PANEL;
}
QMessageBox QLabel {
    color: $TEXT;
}

QTabWidget::pane {
    background-color: $PANEL;
    border: 1px solid $BORDER_SOFT;
    border-radius: 10px;
    top: -1px;
}
/* The focused tab is always the chosen one: its ring stands out from the ground, the mark round
   its text from the brass. */
QTabBar {
    background: transparent;
    outline: 2px solid $INK;
}
QTabBar::tab {
    background: $WOOD_FILL;
    color: $TEXT_MUTED;
    border: 2px solid $BORDER_SOFT;
    border-bottom: none;
    border-top-left-radius: 9px;
    border-top-right-radius: 9px;
    padding: 10px 21px;
    margin-right: 4px;
    font-weight: 600;
}
QTabBar::tab:hover {
    color: $TEXT;
}
QTabBar::tab:selected {
    background: $BRASS_SELECTED_FILL;
    color: $INK;
    border-color: $BRASS_EDGE;
    font-weight: 700;
}
QTabBar::tab:focus {
    border-color: $FOCUS;
}
QLabel#diaryTotal {
    color: $BRASS_LIGHT;
    font-size: 15px;
    font-weight: 600;
    padding-left: 6px;
}

QTabBar#categoryTabs {
    background: transparent;
    /* The tabs' own font: the bar measures with it where a text must be shortened. */
    font-size: 14px;
    font-weight: 600;
}
QTabBar#categoryTabs::tab {
    background-color: $FIELD;
    color: $TEXT_MUTED;
    border: 2px solid $BORDER_SOFT;
    border-radius: 14px;
    padding: 5px 15px;
    margin: 0px 8px 0px 0px;
    font-size: 14px;
    font-weight: 600;
}
QTabBar#categoryTabs::tab:hover {
    color: $TEXT;
    border-color: $BORDER;
}
QTabBar#categoryTabs::tab:selected {
    background: $BRASS_SELECTED_FILL;
    color: $INK;
    border-color: $BRASS_EDGE;
}
QTabBar#categoryTabs::tab:focus {
    border-color: $FOCUS;
}

/* The style's stock pictures on OK, Cancel and the like come from another look altogether. */
QDialogButtonBox {
    dialogbuttonbox-buttons-have-icons: 0;
}
/* Borders are 2 px in every state, so that the focus ring only changes their colour. A brass or
   red fill is too close to one side of the ring's contrast, so a focused button also gets a mark
   round its text in the text's colour. */
QPushButton {
    background: $BRASS_FILL;
    color: $INK;
    border: 2px solid $BRASS_EDGE;
    border-radius: 8px;
    padding: 9px 17px;
    font-weight: 700;
}
QPushButton:hover {
    background: $BRASS_HOVER_FILL;
}
QPushButton:pressed {
    background: $BRASS_PRESSED_FILL;
}
QPushButton:focus {
    border-color: $FOCUS;
    outline: 2px solid $INK;
    outline-radius: 4px;
}
QPushButton:disabled {
    background: $WOOD_DARK;
    color: $TEXT_DISABLED;
    border-color: $BORDER_SOFT;
}
QPushButton#secondaryButton {
    background: $WOOD_FILL;
    color: $TEXT;
    border: 2px solid $BORDER;
}
QPushButton#secondaryButton:hover {
    border-color: $BRASS;
    color: $BRASS_TEXT;
}
QPushButton#dangerButton {
    background: $DANGER_FILL;
    color: $DANGER_TEXT;
    border: 2px solid $DANGER_EDGE;
    border-radius: 6px;
    padding: 7px 15px;
    font-weight: 600;
}
QPushButton#dangerButton:hover {
    background: $DANGER_HOVER_FILL;
}
QPushButton#secondaryButton:focus {
    border-color: $FOCUS;
    outline: 2px solid $TEXT;
}
QPushButton#dangerButton:focus {
    border-color: $FOCUS;
    outline: 2px solid $DANGER_TEXT;
}
QPushButton#secondaryButton:disabled, QPushButton#dangerButton:disabled {
    background: $WOOD_DARK;
    color: $TEXT_DISABLED;
    border-color: $BORDER_SOFT;
}
QPushButton#attachmentRowButton, QPushButton#emptyAttachmentRowButton {
    background: $PANEL_SOFT;
    color: $BRASS_LIGHT;
    border: 2px solid $BORDER_SOFT;
    border-radius: 6px;
    padding: 0px 9px;
    min-height: 24px;
    max-height: 24px;
    min-width: 42px;
    max-width: 42px;
    font-size: 14px;
    font-weight: 600;
}
QPushButton#emptyAttachmentRowButton {
    color: $TEXT_DISABLED;
    border-color: $GRID;
}
QPushButton#attachmentRowButton:hover, QPushButton#emptyAttachmentRowButton:hover {
    border-color: $BORDER;
    color: $BRASS_TEXT;
}
/* Too small for a mark round the clip; the ring alone stands out from the button's fill. */
QPushButton#attachmentRowButton:focus, QPushButton#emptyAttachmentRowButton:focus {
    border-color: $FOCUS;
    outline: none;
}

QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateTimeEdit {
    background-color: $FIELD;
    color: $TEXT;
    border: 2px solid $BORDER;
    border-radius: 6px;
    padding: 6px 8px;
    selection-background-color: $SELECTION;
    selection-color: $SELECTION_TEXT;
}
QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover, QComboBox:hover, QSpinBox:hover, QDateTimeEdit:hover {
    border-color: $BRASS;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDateTimeEdit:focus {
    border-color: $FOCUS;
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDateTimeEdit:disabled {
    background-color: $WOOD_DARK;
    color: $TEXT_DISABLED;
    border-color: $BORDER_SOFT;
}
/* Drop-down lists open below their field and draw their entries as every list does, headings
   muted; Fusion would draw a menu over the field instead. */
QComboBox {
    combobox-popup: 0;
}
QComboBox::drop-down, QDateTimeEdit::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 24px;
    border: none;
}
QComboBox::down-arrow {
    image: url("$CHEVRON_DOWN");
    width: 12px;
    height: 8px;
}
QComboBox QAbstractItemView {
    background-color: $PANEL_SOFT;
    color: $TEXT;
    border: 1px solid $BORDER;
    border-radius: 6px;
    padding: 4px;
    outline: none;
    selection-background-color: $BRASS;
    selection-color: $INK;
}
QComboBox QAbstractItemView::item:disabled {
    color: $TEXT_MUTED;
}
/* Inside the border, so that the focus ring runs round the arrows too. */
QSpinBox::up-button, QDateTimeEdit::up-button {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 22px;
    background-color: $WOOD_DARK;
    border: none;
    border-left: 1px solid $BORDER_SOFT;
    border-top-right-radius: 4px;
}
QSpinBox::down-button, QDateTimeEdit::down-button {
    subcontrol-origin: padding;
    subcontrol-position: bottom right;
    width: 22px;
    background-color: $WOOD_DARK;
    border: none;
    border-left: 1px solid $BORDER_SOFT;
    border-bottom-right-radius: 4px;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover, QDateTimeEdit::up-button:hover, QDateTimeEdit::down-button:hover {
    background-color: $WOOD_LIGHT;
}
QSpinBox::up-arrow, QDateTimeEdit::up-arrow {
    image: url("$CHEVRON_UP");
    width: 11px;
    height: 7px;
}
QSpinBox::down-arrow, QDateTimeEdit::down-arrow {
    image: url("$CHEVRON_DOWN");
    width: 11px;
    height: 7px;
}

QCheckBox, QRadioButton {
    background: transparent;
    spacing: 10px;
}
/* A ticked box is brass: the ring round its text stands out from the ground either way. */
QCheckBox:focus, QRadioButton:focus {
    outline: 2px solid $FOCUS;
}
QCheckBox::indicator, QTableView::indicator {
    width: 18px;
    height: 18px;
    background-color: $FIELD;
    border: 2px solid $BORDER;
    border-radius: 5px;
}
QCheckBox::indicator:hover, QTableView::indicator:hover {
    border-color: $BRASS;
}
QCheckBox::indicator:checked, QTableView::indicator:checked {
    background: $BRASS_SELECTED_FILL;
    border-color: $BRASS_EDGE;
    image: url("$CHECK_ICON");
}
QCheckBox::indicator:focus {
    border-color: $FOCUS;
}
QTableView::indicator:unchecked:selected {
    background: $SELECTION_BOX;
    border-color: $SELECTION_TEXT;
}
QTableView::indicator:checked:selected {
    background: $SELECTION_BOX_FILL;
    border-color: $SELECTION_TEXT;
    image: url("$CHECK_LIGHT_ICON");
}

QGroupBox {
    background-color: $PANEL_SOFT;
    border: 1px solid $BORDER_SOFT;
    border-radius: 9px;
    margin-top: 14px;
    padding: 16px 14px 12px 14px;
    font-weight: 700;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 14px;
    padding: 0px 8px;
    color: $HEADING;
}
QWidget#card {
    background-color: $PANEL_SOFT;
    border: 1px solid $BORDER_SOFT;
    border-radius: 10px;
}
QWidget#statTile {
    background-color: $FIELD;
    border: 1px solid $BORDER_SOFT;
    border-radius: 9px;
}
QLabel#statValue {
    color: $HEADING;
    font-size: 26px;
    font-weight: 700;
}
QLabel#statCaption {
    color: $TEXT_MUTED;
    font-size: 13px;
}
QLabel#suggestionTitle {
    font-size: 17px;
    font-weight: 700;
}
QLabel#suggestionTempo {
    color: $HEADING;
    font-size: 17px;
    font-weight: 700;
}
QLabel#timerDisplay {
    color: $HEADING;
    font-size: 34px;
    font-weight: 700;
}
QFrame#divider {
    background-color: $BORDER_SOFT;
    max-height: 1px;
    border: none;
}

/* In lists and tables the current entry of a focused view gets the ring (against the view's
   fill) and a mark round its text (against the selection). */
QListWidget {
    background-color: $FIELD;
    color: $TEXT;
    border: 2px solid $BORDER_SOFT;
    border-radius: 7px;
    padding: 3px;
    outline: 2px solid $SELECTION_TEXT;
}
QListWidget:focus {
    border-color: $FOCUS;
}
QListWidget::item {
    padding: 5px 6px;
    border: 2px solid transparent;
    border-radius: 5px;
}
QListWidget::item:selected {
    background-color: $SELECTION;
    color: $SELECTION_TEXT;
}
QListWidget::item:focus {
    border-color: $FOCUS;
}
QScrollArea {
    background: transparent;
    border: none;
}
/* A page that scrolls is a tab stop of its own. */
QTabWidget QScrollArea {
    border: 2px solid transparent;
    border-radius: 8px;
}
QTabWidget QScrollArea:focus {
    border-color: $FOCUS;
}
/* The scrolled widget would fill with the window's colour; it shows the page or dialog
   behind it instead, the ground its texts are measured against. */
QScrollArea > QWidget#qt_scrollarea_viewport > QWidget {
    background: transparent;
}

QMenuBar {
    background: $WOOD_FILL;
    color: $TEXT;
    border-bottom: 1px solid $BORDER;
    padding: 2px 6px;
}
QMenuBar::item {
    background: transparent;
    padding: 7px 12px;
    border-radius: 6px;
}
QMenuBar::item:selected {
    background-color: $BRASS;
    color: $INK;
}
QMenu {
    background-color: $PANEL_SOFT;
    color: $TEXT;
    border: 1px solid $BORDER;
    border-radius: 8px;
    padding: 6px;
}
QMenu::item {
    padding: 8px 26px 8px 14px;
    border-radius: 6px;
}
QMenu::item:selected {
    background-color: $BRASS;
    color: $INK;
}
QMenu::separator {
    height: 1px;
    background-color: $BORDER_SOFT;
    margin: 6px 8px;
}

QTableWidget, QTableView {
    background-color: $FIELD;
    alternate-background-color: $FIELD_ALT;
    color: $TEXT;
    border: 2px solid $BORDER_SOFT;
    border-radius: 8px;
    gridline-color: $GRID;
    selection-background-color: $SELECTION;
    selection-color: $SELECTION_TEXT;
    outline: 2px solid $SELECTION_TEXT;
}
QTableWidget:focus, QTableView:focus {
    border-color: $FOCUS;
}
QTableView::item {
    padding: 2px 6px;
    border: 2px solid transparent;
}
QTableView::item:selected {
    background-color: $SELECTION;
    color: $SELECTION_TEXT;
}
QTableView::item:focus {
    border-color: $FOCUS;
}
QHeaderView {
    background: transparent;
    border: none;
}
QHeaderView::section {
    background: $WOOD_FILL;
    color: $BRASS_TEXT;
    padding: 10px 8px;
    border: none;
    border-right: 1px solid $BORDER_SOFT;
    border-bottom: 1px solid $BORDER;
    font-weight: 700;
}
QHeaderView::section:last {
    border-right: none;
}
QTableCornerButton::section {
    background-color: $WOOD_DARK;
    border: none;
}

QSlider {
    border: 2px solid transparent;
    border-radius: 6px;
}
QSlider:focus {
    border-color: $FOCUS;
}
QSlider::groove:horizontal {
    background-color: $FIELD;
    border: 1px solid $BORDER_SOFT;
    border-radius: 4px;
    height: 8px;
}
QSlider::sub-page:horizontal {
    background: $BRASS_SELECTED_FILL;
    border: 1px solid $BRASS_DEEP;
    border-radius: 4px;
}
QSlider::handle:horizontal {
    background: $HANDLE_FILL;
    border: 1px solid $BRASS_EDGE;
    border-radius: 8px;
    width: 16px;
    margin: -6px 0px;
}
QSlider::handle:horizontal:hover {
    background: $BRASS_LIGHT;
}

QScrollBar:vertical {
    background-color: $WOOD_DEEP;
    width: 14px;
    margin: 0px;
    border: none;
    border-radius: 7px;
}
QScrollBar:horizontal {
    background-color: $WOOD_DEEP;
    height: 14px;
    margin: 0px;
    border: none;
    border-radius: 7px;
}
QScrollBar::handle:vertical {
    background-color: $BORDER;
    min-height: 34px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar::handle:horizontal {
    background-color: $BORDER;
    min-width: 34px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar::handle:hover {
    background-color: $BRASS_DEEP;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: transparent;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: transparent;
}

QCalendarWidget QWidget {
    background-color: $PANEL;
}
QCalendarWidget QAbstractItemView {
    background-color: $FIELD;
    color: $TEXT;
    gridline-color: $GRID;
    selection-background-color: $BRASS;
    selection-color: $INK;
    outline: 2px solid $INK;
}
QCalendarWidget QToolButton {
    background: transparent;
    color: $TEXT;
    border: 2px solid transparent;
    border-radius: 6px;
    padding: 4px 8px;
    font-weight: 700;
}
QCalendarWidget QToolButton:focus {
    border-color: $FOCUS;
}
QCalendarWidget QToolButton:hover {
    background-color: $WOOD_LIGHT;
}
QCalendarWidget QToolButton::menu-indicator {
    image: none;
}
QCalendarWidget #qt_calendar_navigationbar {
    background: $WOOD_FILL;
    border-top-left-radius: 6px;
    border-top-right-radius: 6px;
}

QToolTip {
    background-color: $PANEL_SOFT;
    color: $TEXT;
    border: 1px solid $BORDER;
    border-radius: 6px;
    padding: 6px 8px;
}
)"_s;

namespace {

// The text-valued fields of a palette, under their vocabulary names.
struct ColourField {
    // The placeholder without its dollar sign: "TEXT_MUTED" serves $TEXT_MUTED.
    QString name;
    // A pointer to the member and not a colour, so that one table serves whichever palette is
    // current.
    QColor Palette::*field;
};

// The colours the sheet may name. A new $NAME in the template needs an entry here, or the
// placeholder stays in the sheet as it is. HEADER_VEIL and HEADER_SHADOW are not listed; the
// "#rrggbb" form would lose their alpha.
const ColourField COLOUR_FIELDS[] = {
    {u"WOOD_DEEP"_s, &Palette::WOOD_DEEP},
    {u"WOOD_DARK"_s, &Palette::WOOD_DARK},
    {u"WOOD_BASE"_s, &Palette::WOOD_BASE},
    {u"WOOD_LIGHT"_s, &Palette::WOOD_LIGHT},
    {u"PANEL"_s, &Palette::PANEL},
    {u"PANEL_SOFT"_s, &Palette::PANEL_SOFT},
    {u"FIELD"_s, &Palette::FIELD},
    {u"FIELD_ALT"_s, &Palette::FIELD_ALT},
    {u"GRID"_s, &Palette::GRID},
    {u"BORDER"_s, &Palette::BORDER},
    {u"BORDER_SOFT"_s, &Palette::BORDER_SOFT},
    {u"TEXT"_s, &Palette::TEXT},
    {u"TEXT_MUTED"_s, &Palette::TEXT_MUTED},
    {u"TEXT_DISABLED"_s, &Palette::TEXT_DISABLED},
    {u"BRASS"_s, &Palette::BRASS},
    {u"BRASS_LIGHT"_s, &Palette::BRASS_LIGHT},
    {u"BRASS_DEEP"_s, &Palette::BRASS_DEEP},
    {u"BRASS_EDGE"_s, &Palette::BRASS_EDGE},
    {u"BRASS_GLOW"_s, &Palette::BRASS_GLOW},
    {u"BRASS_TEXT"_s, &Palette::BRASS_TEXT},
    {u"INK"_s, &Palette::INK},
    {u"HEADING"_s, &Palette::HEADING},
    {u"SELECTION"_s, &Palette::SELECTION},
    {u"SELECTION_TEXT"_s, &Palette::SELECTION_TEXT},
    {u"SELECTION_BOX"_s, &Palette::SELECTION_BOX},
    {u"SELECTION_BOX_FILL"_s, &Palette::SELECTION_BOX_FILL},
    {u"FOCUS"_s, &Palette::FOCUS},
    {u"DANGER"_s, &Palette::DANGER},
    {u"DANGER_LIGHT"_s, &Palette::DANGER_LIGHT},
    {u"DANGER_HOVER"_s, &Palette::DANGER_HOVER},
    {u"DANGER_EDGE"_s, &Palette::DANGER_EDGE},
    {u"DANGER_TEXT"_s, &Palette::DANGER_TEXT},
    {u"ERROR_TEXT"_s, &Palette::ERROR_TEXT},
    {u"SEPIA"_s, &Palette::SEPIA},
    {u"HEADER_TITLE"_s, &Palette::HEADER_TITLE},
    {u"HEADER_SUBTITLE"_s, &Palette::HEADER_SUBTITLE},
    {u"HEADER_FRAME"_s, &Palette::HEADER_FRAME},
};

// A fill of the sheet running from the top (0) to the bottom (1) of its box.
struct Stop {
    // Position between 0 and 1. Stops must stand in rising order, because fill_at() takes the
    // first one at or beyond the position it looks for.
    double at;
    // Read from a palette only when the fill is used, so the fills need no rebuilding after a
    // switch.
    QColor Palette::*colour;
};
// Serves two readers: gradient_text() writes it into the sheet, and fill_at() works out its
// colours for the contrast pairs. Both therefore speak of the same gradient.
struct Fill {
    // Again the placeholder without its dollar sign; it must differ from the names in
    // COLOUR_FIELDS, as both go into one table.
    QString name;
    // Never empty: fill_at() reads the first and the last stop without asking.
    std::vector<Stop> stops;
};

// The middle stop lies just below half height, so at 0.5 the colour is about 96 % of the way from
// BRASS_LIGHT to BRASS.
const Fill BRASS_FILL = {
    u"BRASS_FILL"_s,
    {{0.0, &Palette::BRASS_LIGHT}, {0.52, &Palette::BRASS}, {1.0, &Palette::BRASS_DEEP}}};
// The same stops as BRASS_FILL, each one step further up the scale: GLOW, LIGHT, BRASS in place of
// LIGHT, BRASS, DEEP.
const Fill BRASS_HOVER_FILL = {
    u"BRASS_HOVER_FILL"_s,
    {{0.0, &Palette::BRASS_GLOW}, {0.52, &Palette::BRASS_LIGHT}, {1.0, &Palette::BRASS}}};
// Runs the other way round from the resting fill, with BRASS_DEEP at the top, so that the button
// looks pushed in.
const Fill BRASS_PRESSED_FILL = {u"BRASS_PRESSED_FILL"_s,
                                 {{0.0, &Palette::BRASS_DEEP}, {1.0, &Palette::BRASS}}};
// Shared by chosen tabs, ticked boxes and the filled part of sliders; a change here shows in all
// of them.
const Fill BRASS_SELECTED_FILL = {u"BRASS_SELECTED_FILL"_s,
                                  {{0.0, &Palette::BRASS_LIGHT}, {1.0, &Palette::BRASS_DEEP}}};
// Shared by unchosen tabs, secondary buttons, the menu bar, table headers and the calendar's
// navigation bar.
const Fill WOOD_FILL = {u"WOOD_FILL"_s, {{0.0, &Palette::WOOD_LIGHT}, {1.0, &Palette::WOOD_DARK}}};
const Fill DANGER_FILL = {u"DANGER_FILL"_s,
                          {{0.0, &Palette::DANGER_LIGHT}, {1.0, &Palette::DANGER}}};
// Like the brass fills, one step up from the resting state: HOVER to LIGHT in place of LIGHT to
// DANGER.
const Fill DANGER_HOVER_FILL = {u"DANGER_HOVER_FILL"_s,
                                {{0.0, &Palette::DANGER_HOVER}, {1.0, &Palette::DANGER_LIGHT}}};
// For slider handles, which carry no text, so contrast_pairs() reads no label on it.
const Fill HANDLE_FILL = {u"HANDLE_FILL"_s, {{0.0, &Palette::BRASS_GLOW}, {1.0, &Palette::BRASS}}};

// stylesheet() offers only the fills listed here; one that is missing would leave its placeholder
// in the sheet.
const Fill* const FILLS[] = {&BRASS_FILL,          &BRASS_HOVER_FILL, &BRASS_PRESSED_FILL,
                             &BRASS_SELECTED_FILL, &WOOD_FILL,        &DANGER_FILL,
                             &DANGER_HOVER_FILL,   &HANDLE_FILL};

// BRASS_PRESSED_FILL in the nussholz palette becomes "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
// stop: 0 #97671b, stop: 1 #c8912f)".
QString gradient_text(const Fill& fill, const Palette& palette) {
    QStringList stops;
    for (const Stop& stop : fill.stops) {
        // arg() writes the number with a decimal point in every locale unless %L is used, so 0.52
        // never turns into "0,52", which the sheet's parser would not read as one number.
        stops.append(u"stop: %1 %2"_s.arg(stop.at).arg((palette.*stop.colour).name()));
    }
    // Only y changes between start and end, which makes the gradient vertical; fill_at() relies on
    // that when it treats a position as a share of the height.
    return u"qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, %1)"_s.arg(stops.join(u", "_s));
}

// `from` moved by `share` towards `to`, channel by channel, as the painter blends.
QColor blend(const QColor& from, const QColor& to, double share) {
    // Going from 100 to 200 with a share of 0.25 gives 125. A share between 0 and 1 keeps the
    // result between a and b, so it stays a valid channel value. Alpha is not carried over; the
    // blend is opaque.
    const auto channel = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// The colour of `fill` at `at`.
QColor fill_at(const Fill& fill, const Palette& palette, double at) {
    // Starts at the first stop, so a position at or before it finds itself between that stop and
    // itself.
    const Stop* below = &fill.stops.front();
    for (const Stop& stop : fill.stops) {
        // For BRASS_FILL at 0.75 the loop passes the stops at 0 and 0.52 and halts at 1.0. The
        // span is 0.48 and the share 0.23 / 0.48, so the result lies about 48 % of the way from
        // BRASS to BRASS_DEEP.
        if (stop.at >= at) {
            const double span = stop.at - below->at;
            // The span is zero when the first stop already matches; the test avoids a division by
            // zero and gives that stop's own colour.
            return blend(palette.*below->colour, palette.*stop.colour,
                         span > 0.0 ? (at - below->at) / span : 0.0);
        }
        below = &stop;
    }
    // Reached only for a position beyond the last stop, whose colour then continues.
    return palette.*fill.stops.back().colour;
}

// Empty means not built yet. stylesheet() fills it and _forget_stylesheet() empties it; nothing
// else writes to it.
std::optional<QString> g_sheet;

// Plain ASCII only, so the semicolon after a value or the quote in url("$CHECK_ICON") ends the
// name.
bool is_name_character(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

} // namespace

// Goes through the text once and copies as it goes. Inserted values are not searched again, so a
// dollar sign in an icon path cannot be taken for a placeholder. In "color: $TEXT_MUTED;" the
// dollar is at 7 and the run ends at 18, so the name is the 10 characters from 8 on.
QString _fill_placeholders(const QString& text, const QHash<QString, QString>& values) {
    QString result;
    // A quarter more than the template, as gradients and paths are longer than their placeholders.
    // This only saves reallocations; the string grows further if it must.
    result.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype dollar = text.indexOf(u'$', i);
        // No dollar sign is left, so the rest is copied in one piece.
        if (dollar < 0) {
            result.append(QStringView(text).mid(i));
            break;
        }
        result.append(QStringView(text).mid(i, dollar - i));
        // The name is the whole run, so $TEXT_MUTED can never be read as $TEXT.
        qsizetype end = dollar + 1;
        while (end < text.size() && is_name_character(text.at(end))) {
            ++end;
        }
        // A dollar sign with no name character after it gives an empty name; unless the table has
        // a value for that, it is copied through.
        const QString name = text.mid(dollar + 1, end - dollar - 1);
        const auto found = values.constFind(name);
        if (found != values.constEnd()) {
            result.append(*found);
        } else {
            // Copied with its dollar sign, so a misspelt name stays visible in the finished sheet.
            result.append(QStringView(text).mid(dollar, end - dollar));
        }
        // Always at least one character beyond the dollar sign, so the loop moves on even after an
        // empty name.
        i = end;
    }
    return result;
}

// Builds the sheet on the first call after a palette switch and returns the stored text from then
// on. Building it also writes the icon files the sheet refers to, so the first call touches the
// disk.
QString stylesheet() {
    if (g_sheet) {
        return *g_sheet;
    }
    const Palette& palette = current();
    QHash<QString, QString> values;
    for (const ColourField& colour : COLOUR_FIELDS) {
        // name() gives the "#rrggbb" form that the sheet's syntax accepts.
        values.insert(colour.name, (palette.*colour.field).name());
    }
    for (const Fill* fill : FILLS) {
        // A gradient takes the place of a single colour, so these placeholders belong after
        // "background:" and not after "color:".
        values.insert(fill->name, gradient_text(*fill, palette));
    }
    values.insert(u"UI_FONT"_s, UI_FONT);
    // The tick lies on BRASS_SELECTED_FILL and so takes INK, like the text of a chosen tab. If the
    // icon file cannot be written, the value is an empty text and the box is drawn without a tick.
    values.insert(u"CHECK_ICON"_s, _icon_url(u"check"_s, palette.INK.name()));
    // In a selected row the ticked box is filled with SELECTION_BOX_FILL, on which the tick takes
    // the colour of the unticked box.
    values.insert(u"CHECK_LIGHT_ICON"_s, _icon_url(u"check"_s, palette.SELECTION_BOX.name()));
    // The arrows take the muted text colour; the same file serves combo boxes, spin boxes and date
    // fields, which scale it through width and height.
    values.insert(u"CHEVRON_DOWN"_s, _icon_url(u"chevron_down"_s, palette.TEXT_MUTED.name()));
    values.insert(u"CHEVRON_UP"_s, _icon_url(u"chevron_up"_s, palette.TEXT_MUTED.name()));
    g_sheet = _fill_placeholders(STYLESHEET_TEMPLATE, values);
    return *g_sheet;
}

void _forget_stylesheet() {
    // Frees the text only; the next stylesheet() call builds a new one from whichever palette is
    // current then.
    g_sheet.reset();
}

namespace {

// Also used for text near the limit for large print, so that a later change of font size does not
// break the pair.
constexpr double TEXT_CONTRAST = 4.5;
// Text of at least 24 px, or 18.66 px bold.
constexpr double LARGE_TEXT_CONTRAST = 3.0;
// Borders, symbols and the focus ring.
constexpr double GRAPHIC_CONTRAST = 3.0;

// A label sits in the middle half of its button, tab or header; its ground is read there.
constexpr double TEXT_BAND[] = {0.25, 0.5, 0.75};

// Black laid over `colour` with `alpha`, as the window's shading is.
QColor shaded(const QColor& colour, int alpha) {
    // Alpha 0 leaves the colour as it is and 255 gives black. A channel of 43 under alpha 110
    // becomes 43 - 43 * 110 / 255, rounded to 24.
    return blend(colour, Qt::black, alpha / 255.0);
}

// Collects the pairs for contrast_pairs(). The helpers differ in where they read the background:
// plain grounds, the text band of a fill, or the stops of a fill. Nothing is measured here; each
// pair only carries the contrast it has to reach.
class PairList {
public:
    // Keeps a reference, so the palette must outlive the list; the palettes are static objects.
    explicit PairList(const Palette& palette)
        : m_palette(palette) {}

    void add(const QString& name, const QColor& foreground, const QColor& background,
             double minimum) {
        m_pairs.append({name, foreground, background, minimum});
    }
    // `foreground` on each named ground.
    void add_on(const QString& name, const QColor& foreground,
                const QList<std::pair<QString, QColor>>& grounds, double minimum) {
        // The ground goes into the name, as in "heading on card", so a pair that falls short can
        // be told from its neighbours.
        for (const auto& [ground, colour] : grounds) {
            add(u"%1 on %2"_s.arg(name, ground), foreground, colour, minimum);
        }
    }
    // A label on a fill, read across the band its text covers.
    void add_label(const QString& name, const QColor& foreground, const Fill& fill) {
        // Gives three pairs per label, for example "button (25 % down)", "button (50 % down)" and
        // "button (75 % down)". The outermost quarters are left out because no text stands there.
        for (const double at : TEXT_BAND) {
            // The lone percent sign stays as it is, since arg() replaces only a percent sign
            // followed by a number.
            add(u"%1 (%2 % down)"_s.arg(name).arg(at * 100), foreground,
                fill_at(fill, m_palette, at), TEXT_CONTRAST);
        }
    }
    // A line running round a fill touches every stop of it.
    void add_round(const QString& name, const QColor& foreground, const Fill& fill) {
        // No blending is needed here: BRASS_FILL gives three pairs, at 0, 52 and 100 %, and
        // WOOD_FILL two. The limit is the one for graphics, as these are rings, marks and ticks.
        for (const Stop& stop : fill.stops) {
            add(u"%1 (%2 % down)"_s.arg(name).arg(stop.at * 100), foreground,
                m_palette.*stop.colour, GRAPHIC_CONTRAST);
        }
    }
    // Moves the list out, so this has to be the last call on the object.
    QList<ColourPair> take() { return std::move(m_pairs); }

private:
    // Needed by the helpers that take a Fill, which names its colours only as members of a
    // palette.
    const Palette& m_palette;
    QList<ColourPair> m_pairs;
};

} // namespace

// Not cached: each call reads the palette in use, so switch with use_palette() first to get the
// pairs of another one. The entries are written by hand to match the rules of the template; a rule
// that gets a new colour combination needs an entry here as well.
QList<ColourPair> contrast_pairs() {
    const Palette& p = current();
    PairList pairs(p);
    // PANEL lies behind tab pages and dialogs, PANEL_SOFT behind cards, group boxes, menus and
    // drop-down lists.
    const QList<std::pair<QString, QColor>> grounds = {{u"page"_s, p.PANEL},
                                                       {u"card"_s, p.PANEL_SOFT}};
    // FIELD fills inputs, lists and tables; FIELD_ALT fills every other row of a table.
    const QList<std::pair<QString, QColor>> fields = {{u"field"_s, p.FIELD},
                                                      {u"alternate row"_s, p.FIELD_ALT}};
    // Four grounds in all, so each add_on() with this list adds four pairs.
    const QList<std::pair<QString, QColor>> everywhere = grounds + fields;

    // Text on the plain grounds: labels, hints, placeholders, table cells, chart and lamp
    // numbers, headings (the stat tile's value is large), errors and stale cells.
    pairs.add_on(u"text"_s, p.TEXT, everywhere, TEXT_CONTRAST);
    // Muted text is held to the full text limit as well, since hints and the headings in drop-down
    // lists have to be read like other text.
    pairs.add_on(u"muted text"_s, p.TEXT_MUTED, everywhere, TEXT_CONTRAST);
    // Checked against the stricter limit although card titles are large, because group box titles
    // share the colour at normal size.
    pairs.add_on(u"heading"_s, p.HEADING, grounds, TEXT_CONTRAST);
    // The value is set in 26 px and so passes the 24 px mark for large text.
    pairs.add(u"stat value on field"_s, p.HEADING, p.FIELD, LARGE_TEXT_CONTRAST);
    pairs.add_on(u"error text"_s, p.ERROR_TEXT, everywhere, TEXT_CONTRAST);
    // At 15 px the diary total is normal text, so the full limit applies.
    pairs.add(u"diary total on page"_s, p.BRASS_LIGHT, p.PANEL, TEXT_CONTRAST);
    pairs.add(u"attachment count on its button"_s, p.BRASS_LIGHT, p.PANEL_SOFT, TEXT_CONTRAST);
    // On hover the rule changes text and border but not the fill, so the ground is still
    // PANEL_SOFT.
    pairs.add(u"attachment count, hovered"_s, p.BRASS_TEXT, p.PANEL_SOFT, TEXT_CONTRAST);
    // Covers selected entries of lists and tables as well as selected text inside input fields.
    pairs.add(u"selected text"_s, p.SELECTION_TEXT, p.SELECTION, TEXT_CONTRAST);
    // The same two colours mark the chosen entry in the menu bar, in menus, in drop-down lists and
    // in the calendar.
    pairs.add(u"chosen menu entry"_s, p.INK, p.BRASS, TEXT_CONTRAST);
    pairs.add(u"sounding first beat lamp"_s, p.INK, p.BRASS_LIGHT, TEXT_CONTRAST);

    // Labels on fills.
    pairs.add_label(u"button"_s, p.INK, BRASS_FILL);
    // Hovering lightens the fill. That helps the dark INK of nussholz but costs contrast in ahorn,
    // where INK is light, so the state needs its own check.
    pairs.add_label(u"button, hovered"_s, p.INK, BRASS_HOVER_FILL);
    pairs.add_label(u"button, pressed"_s, p.INK, BRASS_PRESSED_FILL);
    // Stands for the page tabs and the category tabs, which share fill and text colour when
    // chosen.
    pairs.add_label(u"chosen tab"_s, p.INK, BRASS_SELECTED_FILL);
    pairs.add_label(u"tab"_s, p.TEXT_MUTED, WOOD_FILL);
    // One entry for three uses, because all of them put TEXT on WOOD_FILL.
    pairs.add_label(u"wooden button, hovered tab, menu bar"_s, p.TEXT, WOOD_FILL);
    // Hovering a secondary button changes its text and border only; the wood fill stays.
    pairs.add_label(u"wooden button, hovered"_s, p.BRASS_TEXT, WOOD_FILL);
    // The same colours as the hovered wooden button, listed under its own name because the two
    // rules can change apart from each other.
    pairs.add_label(u"table header"_s, p.BRASS_TEXT, WOOD_FILL);
    pairs.add_label(u"danger button"_s, p.DANGER_TEXT, DANGER_FILL);
    // The label keeps its colour while the fill gets lighter, which lowers the contrast of light
    // text.
    pairs.add_label(u"danger button, hovered"_s, p.DANGER_TEXT, DANGER_HOVER_FILL);

    // Borders and symbols.
    pairs.add_on(u"field and check box border"_s, p.BORDER, everywhere, GRAPHIC_CONTRAST);
    // A ticked box swaps its BORDER rim for BRASS_EDGE, so this rim has to stand out from the same
    // four grounds.
    pairs.add_on(u"ticked box rim"_s, p.BRASS_EDGE, everywhere, GRAPHIC_CONTRAST);
    // The tick crosses most of its box, so it is read against both ends of the gradient and not
    // only in the middle band.
    pairs.add_round(u"tick"_s, p.INK, BRASS_SELECTED_FILL);
    // The rim changes to SELECTION_TEXT in a selected row, where it is seen against SELECTION.
    pairs.add(u"check box border in a selected row"_s, p.SELECTION_TEXT, p.SELECTION,
              GRAPHIC_CONTRAST);
    // The counterpart of CHECK_LIGHT_ICON in stylesheet(): the colour of the tick and the fill
    // behind it must stay the same in both places.
    pairs.add(u"tick in a selected row"_s, p.SELECTION_BOX, p.SELECTION_BOX_FILL, GRAPHIC_CONTRAST);
    // The clip of a piece without attachments (attachments::attachment_button).
    pairs.add(u"empty attachment clip"_s, p.TEXT_DISABLED, p.PANEL_SOFT, GRAPHIC_CONTRAST);
    // The rhythm strip under the player: each note's mark on the strip's ground. Its beat and
    // bar lines are drawn in BORDER and TEXT_MUTED, its playing position in TEXT.
    pairs.add(u"rhythm mark within 20 ms"_s, p.RHYTHM_CLOSE, p.FIELD, GRAPHIC_CONTRAST);
    // The RHYTHM_* fields are not in COLOUR_FIELDS, so the sheet cannot name them; they are read
    // from the palette directly.
    pairs.add(u"rhythm mark within 40 ms"_s, p.RHYTHM_NEAR, p.FIELD, GRAPHIC_CONTRAST);
    pairs.add(u"rhythm mark beyond 40 ms"_s, p.RHYTHM_FAR, p.FIELD, GRAPHIC_CONTRAST);

    // The focus ring against every ground and fill it touches, and the marks inside the fills
    // it cannot stand out from.
    pairs.add_on(u"focus ring"_s, p.FOCUS, everywhere, GRAPHIC_CONTRAST);
    // Secondary buttons and tabs have the ring as their border, so it touches the fill from top to
    // bottom.
    pairs.add_round(u"focus ring on a wooden button or tab"_s, p.FOCUS, WOOD_FILL);
    // The page tabs stand on the window's wood: the darkest grain under the heaviest shading
    // and the lightest grain under the lightest.
    const Shading& shading = p.PANEL_SHADING;
    // Without grain the window is plain WOOD_BASE, so both extremes start from that colour and
    // differ only in their shading.
    const QColor darkest_wood = p.HAS_WOOD_GRAIN ? p.WOOD_DARK : p.WOOD_BASE;
    // The lightest grain is WOOD_BASE moved by TEXTURE_HIGHLIGHT towards WOOD_LIGHT. In nussholz
    // that is half way from (60, 36, 21) to (94, 61, 35), which gives (77, 49, 28).
    const QColor lightest_wood =
        p.HAS_WOOD_GRAIN ? blend(p.WOOD_BASE, p.WOOD_LIGHT, TEXTURE_HIGHLIGHT) : p.WOOD_BASE;
    // Taking the largest of the three alphas avoids relying on where a palette is darkest; in
    // nussholz it is the 110 at the bottom.
    pairs.add(u"focus ring on the darkest wood"_s, p.FOCUS,
              shaded(darkest_wood, std::max({shading.top, shading.middle, shading.bottom})),
              GRAPHIC_CONTRAST);
    // The smallest alpha leaves the wood lightest; in nussholz it is the 20 in the middle. A light
    // ring is hardest to see here, a dark one, as in ahorn, on the darkest wood.
    pairs.add(u"focus ring on the lightest wood"_s, p.FOCUS,
              shaded(lightest_wood, std::min({shading.top, shading.middle, shading.bottom})),
              GRAPHIC_CONTRAST);
    // The outline colour of QPushButton:focus; it makes up for the border ring, which may stand
    // out too little from brass.
    pairs.add_round(u"focus mark in a button"_s, p.INK, BRASS_FILL);
    pairs.add_round(u"focus mark in a chosen tab"_s, p.INK, BRASS_SELECTED_FILL);
    // Secondary buttons draw the mark in TEXT, matching their label, instead of the INK of brass
    // buttons.
    pairs.add_round(u"focus mark in a wooden button"_s, p.TEXT, WOOD_FILL);
    pairs.add_round(u"focus mark in a danger button"_s, p.DANGER_TEXT, DANGER_FILL);
    // The same colours as "selected text", listed again because the mark is a graphic with the
    // lower limit.
    pairs.add(u"focus mark in a selected cell"_s, p.SELECTION_TEXT, p.SELECTION, GRAPHIC_CONTRAST);
    // The list is moved out and not copied; pairs is not used after this.
    return pairs.take();
}

} // namespace taktstube::theme
