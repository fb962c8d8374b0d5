#include "look/theme.h"

#include <optional>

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
QTabBar {
    background: transparent;
}
QTabBar::tab {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $WOOD_LIGHT, stop: 1 $WOOD_DARK);
    color: $TEXT_MUTED;
    border: 1px solid $BORDER_SOFT;
    border-bottom: none;
    border-top-left-radius: 9px;
    border-top-right-radius: 9px;
    padding: 11px 22px;
    margin-right: 4px;
    font-weight: 600;
}
QTabBar::tab:hover {
    color: $TEXT;
}
QTabBar::tab:selected {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_LIGHT, stop: 1 $BRASS_DEEP);
    color: $INK;
    border-color: $BRASS_EDGE;
    font-weight: 700;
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
    border: 1px solid $BORDER_SOFT;
    border-radius: 14px;
    padding: 6px 16px;
    margin: 0px 8px 0px 0px;
    font-size: 14px;
    font-weight: 600;
}
QTabBar#categoryTabs::tab:hover {
    color: $TEXT;
    border-color: $BORDER;
}
QTabBar#categoryTabs::tab:selected {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_LIGHT, stop: 1 $BRASS_DEEP);
    color: $INK;
    border-color: $BRASS_EDGE;
}

/* The style's stock pictures on OK, Cancel and the like come from another look altogether. */
QDialogButtonBox {
    dialogbuttonbox-buttons-have-icons: 0;
}
QPushButton {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_LIGHT, stop: 0.52 $BRASS, stop: 1 $BRASS_DEEP);
    color: $INK;
    border: 1px solid $BRASS_EDGE;
    border-radius: 8px;
    padding: 10px 18px;
    font-weight: 700;
}
QPushButton:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_GLOW, stop: 0.52 $BRASS_LIGHT, stop: 1 $BRASS);
}
QPushButton:pressed {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_DEEP, stop: 1 $BRASS);
}
QPushButton:disabled {
    background: $WOOD_DARK;
    color: $TEXT_DISABLED;
    border-color: $BORDER_SOFT;
}
QPushButton#secondaryButton {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $WOOD_LIGHT, stop: 1 $WOOD_DARK);
    color: $TEXT;
    border: 1px solid $BORDER;
}
QPushButton#secondaryButton:hover {
    border-color: $BRASS;
    color: $BRASS_LIGHT;
}
QPushButton#dangerButton {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $DANGER_LIGHT, stop: 1 $DANGER);
    color: $DANGER_TEXT;
    border: 1px solid $DANGER_EDGE;
    border-radius: 6px;
    padding: 8px 16px;
    font-weight: 600;
}
QPushButton#dangerButton:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $DANGER_HOVER, stop: 1 $DANGER_LIGHT);
}
QPushButton#secondaryButton:disabled, QPushButton#dangerButton:disabled {
    background: $WOOD_DARK;
    color: $TEXT_DISABLED;
    border-color: $BORDER_SOFT;
}
QPushButton#attachmentRowButton, QPushButton#emptyAttachmentRowButton {
    background: $PANEL_SOFT;
    color: $BRASS_LIGHT;
    border: 1px solid $BORDER_SOFT;
    border-radius: 6px;
    padding: 0px 10px;
    min-height: 26px;
    max-height: 26px;
    min-width: 44px;
    max-width: 44px;
    font-size: 14px;
    font-weight: 600;
}
QPushButton#emptyAttachmentRowButton {
    color: $TEXT_DISABLED;
    border-color: $GRID;
}
QPushButton#attachmentRowButton:hover, QPushButton#emptyAttachmentRowButton:hover {
    border-color: $BORDER;
    color: $BRASS_EDGE;
}

QLineEdit, QTextEdit, QComboBox, QSpinBox, QDateTimeEdit {
    background-color: $FIELD;
    color: $TEXT;
    border: 1px solid $BORDER_SOFT;
    border-radius: 6px;
    padding: 7px 9px;
    selection-background-color: $SELECTION;
    selection-color: $SELECTION_TEXT;
}
QLineEdit:hover, QTextEdit:hover, QComboBox:hover, QSpinBox:hover, QDateTimeEdit:hover {
    border-color: $BORDER;
}
QLineEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDateTimeEdit:focus {
    border-color: $BRASS;
}
QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDateTimeEdit:disabled {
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
QSpinBox::up-button, QDateTimeEdit::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 22px;
    background-color: $WOOD_DARK;
    border: none;
    border-left: 1px solid $BORDER_SOFT;
    border-top-right-radius: 6px;
}
QSpinBox::down-button, QDateTimeEdit::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 22px;
    background-color: $WOOD_DARK;
    border: none;
    border-left: 1px solid $BORDER_SOFT;
    border-bottom-right-radius: 6px;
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

QCheckBox {
    background: transparent;
    spacing: 10px;
}
QCheckBox::indicator, QTableView::indicator {
    width: 20px;
    height: 20px;
    background-color: $FIELD;
    border: 1px solid $BORDER;
    border-radius: 5px;
}
QCheckBox::indicator:hover, QTableView::indicator:hover {
    border-color: $BRASS;
}
QCheckBox::indicator:checked, QTableView::indicator:checked {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_LIGHT, stop: 1 $BRASS_DEEP);
    border-color: $BRASS_EDGE;
    image: url("$CHECK_ICON");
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

QListWidget {
    background-color: $FIELD;
    color: $TEXT;
    border: 1px solid $BORDER_SOFT;
    border-radius: 7px;
    padding: 4px;
    outline: none;
}
QListWidget::item {
    padding: 7px 8px;
    border-radius: 5px;
}
QListWidget::item:selected {
    background-color: $SELECTION;
    color: $SELECTION_TEXT;
}
QScrollArea {
    background: transparent;
    border: none;
}

QMenuBar {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $WOOD_LIGHT, stop: 1 $WOOD_DARK);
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
    border: 1px solid $BORDER_SOFT;
    border-radius: 8px;
    gridline-color: $GRID;
    selection-background-color: $SELECTION;
    selection-color: $SELECTION_TEXT;
    outline: none;
}
QTableView::item {
    padding: 4px 8px;
    border: none;
}
QTableView::item:selected {
    background-color: $SELECTION;
    color: $SELECTION_TEXT;
}
QHeaderView {
    background: transparent;
    border: none;
}
QHeaderView::section {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $WOOD_LIGHT, stop: 1 $WOOD_DARK);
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

QSlider::groove:horizontal {
    background-color: $FIELD;
    border: 1px solid $BORDER_SOFT;
    border-radius: 4px;
    height: 8px;
}
QSlider::sub-page:horizontal {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_LIGHT, stop: 1 $BRASS_DEEP);
    border: 1px solid $BRASS_DEEP;
    border-radius: 4px;
}
QSlider::handle:horizontal {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $BRASS_GLOW, stop: 1 $BRASS);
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
    outline: none;
}
QCalendarWidget QToolButton {
    background: transparent;
    color: $TEXT;
    border: none;
    border-radius: 6px;
    padding: 6px 10px;
    font-weight: 700;
}
QCalendarWidget QToolButton:hover {
    background-color: $WOOD_LIGHT;
}
QCalendarWidget QToolButton::menu-indicator {
    image: none;
}
QCalendarWidget #qt_calendar_navigationbar {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 $WOOD_LIGHT, stop: 1 $WOOD_DARK);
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
    QString name;
    QColor Palette::*field;
};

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

std::optional<QString> g_sheet;

bool is_name_character(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

} // namespace

QString _fill_placeholders(const QString& text, const QHash<QString, QString>& values) {
    QString result;
    result.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype dollar = text.indexOf(u'$', i);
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
        const QString name = text.mid(dollar + 1, end - dollar - 1);
        const auto found = values.constFind(name);
        if (found != values.constEnd()) {
            result.append(*found);
        } else {
            result.append(QStringView(text).mid(dollar, end - dollar));
        }
        i = end;
    }
    return result;
}

QString stylesheet() {
    if (g_sheet) {
        return *g_sheet;
    }
    const Palette& palette = current();
    QHash<QString, QString> values;
    for (const ColourField& colour : COLOUR_FIELDS) {
        values.insert(colour.name, (palette.*colour.field).name());
    }
    values.insert(u"UI_FONT"_s, UI_FONT);
    values.insert(u"CHECK_ICON"_s, _icon_url(u"check"_s, palette.INK.name()));
    values.insert(u"CHECK_LIGHT_ICON"_s, _icon_url(u"check"_s, palette.SELECTION_BOX.name()));
    values.insert(u"CHEVRON_DOWN"_s, _icon_url(u"chevron_down"_s, palette.TEXT_MUTED.name()));
    values.insert(u"CHEVRON_UP"_s, _icon_url(u"chevron_up"_s, palette.TEXT_MUTED.name()));
    g_sheet = _fill_placeholders(STYLESHEET_TEMPLATE, values);
    return *g_sheet;
}

void _forget_stylesheet() {
    g_sheet.reset();
}

} // namespace taktstube::theme
