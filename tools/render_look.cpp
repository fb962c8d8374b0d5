// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every decorative widget and the weekly chart under each palette to PNG files, so that
// the look can be checked by eye without starting the program:
//     render_look <folder>
// writes <palette>_<widget>.png into the folder (created when missing). The focus_* pictures
// show a small form with the keyboard focus on one of its controls.

#include "look/charts.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

const QString DISPLAY_NAME = u"Taktstube"_s;
const QString SUBTITLE = u"Übebegleiter für die Steirische Harmonika"_s;

// The weeks run from oldest to newest and end with the one that holds today, so the dates in the
// pictures follow the day of the run. Two of the twelve weeks have 0 minutes, which puts gaps
// among the filled weeks.
std::vector<WeeklyPractice> sample_weeks() {
    constexpr std::array<int, 12> minutes = {45, 0, 90, 130, 75, 200, 160, 0, 240, 110, 185, 60};
    const QDate today = QDate::currentDate();
    // dayOfWeek() counts Monday as 1 and Sunday as 7: a Wednesday goes back 1 - 3 = -2 days, a
    // Sunday 6 days, and a Monday stays where it is.
    const QDate this_monday = today.addDays(1 - today.dayOfWeek());
    std::vector<WeeklyPractice> weeks;
    for (int i = 0; i < static_cast<int>(minutes.size()); ++i) {
        // With twelve entries, i = 0 gives 7 * (0 - 12 + 1) = -77 days, and i = 11 gives 0, this
        // week's Monday.
        const QDate monday = this_monday.addDays(7 * (i - static_cast<int>(minutes.size()) + 1));
        // The third value is derived by whole-number division: 45 minutes give 1, 200 give 6 and 0
        // gives 0.
        weeks.push_back({monday, minutes[static_cast<std::size_t>(i)], minutes[i] / 30});
    }
    return weeks;
}

// The object name is what a style sheet selector such as #cardTitle matches. The parent owns the
// label, so callers don't delete it.
QLabel* label(const QString& text, const QString& object_name, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setObjectName(object_name);
    return result;
}

std::unique_ptr<QWidget> make_card() {
    auto card = std::make_unique<Card>();
    auto* layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(22, 20, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(label(u"Übezeit je Woche"_s, u"cardTitle"_s, card.get()));
    layout->addWidget(
        label(u"Die letzten zwölf Wochen, Montag als Wochenbeginn."_s, u"pageHint"_s, card.get()));
    // The stretch takes the height left over, which keeps both labels at the top of the card.
    layout->addStretch(1);
    card->resize(440, 150);
    return card;
}

std::unique_ptr<QWidget> make_tiles() {
    auto row = std::make_unique<QWidget>();
    row->setAttribute(Qt::WA_StyledBackground);
    // The colour is read while the widget is being built, so the palette must be chosen before
    // this runs. A rule without a selector also reaches the child widgets, here the tiles.
    row->setStyleSheet(u"background: %1;"_s.arg(theme::current().PANEL.name()));
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(new StatTile(u"Übezeit insgesamt"_s, u"12 h 5 min"_s, row.get()), 1);
    layout->addWidget(new StatTile(u"Stücke und Teile"_s, u"12 + 5"_s, row.get()), 1);
    layout->addWidget(new StatTile(u"dabei seit"_s, STAT_TILE_EMPTY_VALUE, row.get()), 1);
    row->resize(620, 110);
    return row;
}

std::unique_ptr<QWidget> make_wood() {
    // Larger than two tiles in both directions, so that seams would show.
    auto panel = std::make_unique<WoodPanel>();
    panel->resize(700, 560);
    return panel;
}

std::unique_ptr<QWidget> make_title() {
    auto header = std::make_unique<TitleHeader>(DISPLAY_NAME, SUBTITLE);
    header->resize(1000, TITLE_HEADER_HEIGHT);
    return header;
}

std::unique_ptr<QWidget> make_beats() {
    auto card = std::make_unique<Card>();
    auto* layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(16, 12, 16, 12);
    // `active` counts from 0 while the captions count from 1: "Schlag 3" passes 2. std::nullopt
    // stands for no active beat.
    const auto add_row = [&](const QString& caption, int beats, std::optional<int> active,
                             int width) {
        layout->addWidget(label(caption, u"pageHint"_s, card.get()));
        auto* lamps = new BeatIndicator(card.get());
        lamps->set_beats_per_bar(beats);
        lamps->set_active_beat(active);
        // Without a fixed width the layout would stretch each row to the card's inner width, 440 -
        // 2 * 16 = 408 pixels, and the 200 pixel row would not be narrow.
        lamps->setFixedWidth(width);
        layout->addWidget(lamps);
    };
    add_row(u"4/4, still"_s, 4, std::nullopt, 400);
    add_row(u"4/4, Schlag 1"_s, 4, 0, 400);
    add_row(u"4/4, Schlag 3"_s, 4, 2, 400);
    add_row(u"3/4, Schlag 2"_s, 3, 1, 400);
    add_row(u"6/8 auf 200 px, Schlag 1"_s, 6, 0, 200);
    card->resize(440, 480);
    return card;
}

std::unique_ptr<QWidget> make_chart(bool with_data) {
    auto chart = std::make_unique<WeeklyPracticeChart>();
    if (with_data) {
        chart->set_weeks(sample_weeks());
    } else {
        // The empty chart still gets twelve dated weeks, each with 0 minutes, and not an empty
        // list.
        std::vector<WeeklyPractice> empty = sample_weeks();
        for (WeeklyPractice& week : empty) {
            week.minutes = 0;
        }
        chart->set_weeks(empty);
    }
    // No layout surrounds the chart here, so it has to be given its own preferred size.
    chart->resize(chart->sizeHint());
    return chart;
}

std::unique_ptr<QWidget> make_overview() {
    auto panel = std::make_unique<WoodPanel>();
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(new TitleHeader(DISPLAY_NAME, SUBTITLE, panel.get()));
    auto* card = new Card(panel.get());
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(22, 20, 22, 22);
    card_layout->addWidget(label(u"Übezeit je Woche"_s, u"cardTitle"_s, card));
    auto* chart = new WeeklyPracticeChart(card);
    chart->set_weeks(sample_weeks());
    card_layout->addWidget(chart);
    auto* lamps = new BeatIndicator(card);
    lamps->set_beats_per_bar(4);
    lamps->set_active_beat(0);
    card_layout->addWidget(lamps);
    // The stretch factor gives the card the spare height of the panel, while the title header has
    // none.
    layout->addWidget(card, 1);
    panel->resize(1032, 760);
    return panel;
}

// The child that save() gives the keyboard focus to.
const QString FOCUS_TARGET = u"focusTarget"_s;

// A form on a page's ground: buttons, fields, check boxes and a table with a chosen row. The
// control named `focused` gets the focus when the form is saved.
std::unique_ptr<QWidget> make_form(const QString& focused) {
    auto page = std::make_unique<QWidget>();
    page->setObjectName(u"focusPage"_s);
    page->setAttribute(Qt::WA_StyledBackground);
    // The selector keeps the background on the page itself; without it the rule would also reach
    // the buttons, fields and table.
    page->setStyleSheet(
        u"QWidget#focusPage { background: %1; }"_s.arg(theme::current().PANEL.name()));
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    // Renames the widget when its kind is the requested one, so one control per form carries
    // FOCUS_TARGET. This replaces the object name, so "Abbrechen" and "Entfernen", which need
    // theirs for styling, are not passed through here. A kind that matches nothing leaves the form
    // without a focus target.
    const auto named = [&focused](QWidget* widget, const QString& kind) {
        if (kind == focused) {
            widget->setObjectName(FOCUS_TARGET);
        }
        return widget;
    };

    // The row and its controls start without a parent; addLayout() below hands them to the page,
    // which then deletes them.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(named(new QPushButton(u"Speichern"_s), u"button"_s));
    auto* cancel = new QPushButton(u"Abbrechen"_s);
    cancel->setObjectName(u"secondaryButton"_s);
    buttons->addWidget(cancel);
    auto* remove = new QPushButton(u"Entfernen"_s);
    remove->setObjectName(u"dangerButton"_s);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* fields = new QHBoxLayout;
    fields->addWidget(named(new QLineEdit(u"Kreuzpolka"_s), u"field"_s), 1);
    auto* category = new QComboBox;
    category->addItems({u"Polka"_s, u"Walzer"_s, u"Marsch"_s});
    fields->addWidget(category);
    layout->addLayout(fields);

    auto* boxes = new QHBoxLayout;
    auto* ticked = new QCheckBox(u"Fehlerfrei"_s);
    ticked->setChecked(true);
    boxes->addWidget(named(ticked, u"checkbox"_s));
    boxes->addWidget(new QCheckBox(u"Auswendig"_s));
    boxes->addStretch(1);
    layout->addLayout(boxes);

    auto* table = new QTableWidget(3, 3);
    table->setHorizontalHeaderLabels({u"Titel"_s, u"Kategorie"_s, u"Tempo"_s});
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QStringList titles = {u"Kreuzpolka"_s, u"Bergwalzer"_s, u"Jägermarsch"_s};
    const QStringList kinds = {u"Polka"_s, u"Walzer"_s, u"Marsch"_s};
    for (int row = 0; row < 3; ++row) {
        table->setItem(row, 0, new QTableWidgetItem(titles[row]));
        table->setItem(row, 1, new QTableWidgetItem(kinds[row]));
        table->setItem(row, 2, new QTableWidgetItem(u"%1 → 120"_s.arg(80 + 10 * row)));
    }
    table->setColumnWidth(0, 170);
    table->setColumnWidth(1, 130);
    table->horizontalHeader()->setStretchLastSection(true);
    // Because whole rows are selected, this marks all of the second row, while the current cell is
    // the one in its middle, "Walzer". That cell is where the focus shows in the focus_cell
    // picture.
    table->setCurrentCell(1, 1);
    layout->addWidget(named(table, u"cell"_s));
    page->resize(560, 380);
    return page;
}

// Shows the widget first so that its layout and style are settled before the picture is taken.
// Success and failure are both reported on stderr; the result tells the caller which it was.
bool save(QWidget& widget, const QDir& folder, const QString& file_name) {
    widget.show();
    QApplication::processEvents();
    if (auto* target = widget.findChild<QWidget*>(FOCUS_TARGET)) {
        // A widget receives the keyboard focus only while its window is active, so activation
        // comes first. The Tab reason makes this count as keyboard navigation, for which styles
        // draw their focus marks. The second processEvents() lets both changes take effect before
        // the grab.
        widget.activateWindow();
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    const QString path = folder.filePath(file_name);
    const bool saved = widget.grab().save(path);
    widget.hide();
    QTextStream(stderr) << (saved ? u"geschrieben: "_s : u"FEHLER: "_s) << path << '\n';
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    // The platform is picked when QApplication is constructed, so this must come before it. A
    // value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    application.setStyle(u"Fusion"_s);
    // QApplication has already removed the options it handles itself, such as -platform, so the
    // program name and the folder should remain. Exit code 2 means a wrong call, 1 a folder or
    // picture that could not be written.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "Aufruf: render_look <Ordner>\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    if (!folder.mkpath(u"."_s)) {
        QTextStream(stderr) << "Ordner kann nicht angelegt werden: " << arguments.at(1) << '\n';
        return 1;
    }

    // Holds functions instead of finished widgets, because some read the palette's colours while
    // being built and so must be made anew for each palette. The names become part of the file
    // names and must differ. The size has to match the list: a missing entry would leave an empty
    // function, which throws when called.
    const std::array<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>, 12>
        subjects = {{
            {"card", make_card},
            {"tiles", make_tiles},
            {"wood", make_wood},
            {"title", make_title},
            {"beats", make_beats},
            {"chart", [] { return make_chart(true); }},
            {"chart_empty", [] { return make_chart(false); }},
            {"overview", make_overview},
            {"focus_button", [] { return make_form(u"button"_s); }},
            {"focus_field", [] { return make_form(u"field"_s); }},
            {"focus_checkbox", [] { return make_form(u"checkbox"_s); }},
            {"focus_cell", [] { return make_form(u"cell"_s); }},
        }};

    bool all_saved = true;
    for (const QString& name : theme::palette_names()) {
        // The palette is switched before the style sheet is fetched and before a widget is built.
        theme::use_palette(name);
        theme::apply_palette(application);
        application.setStyleSheet(theme::stylesheet());
        for (const auto& [subject, make] : subjects) {
            const std::unique_ptr<QWidget> widget = make();
            // &= calls save() even after an earlier failure, so one bad picture does not stop the
            // rest; && would skip them.
            all_saved &= save(*widget, folder, u"%1_%2.png"_s.arg(name, QLatin1String(subject)));
        }
    }
    return all_saved ? 0 : 1;
}
