// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"
#include "test_support.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

using testing::read_file;

// Checks colour palettes, the style sheet filled from them, icon files, the wood texture and the
// sepia tint. theme::use_palette() sets one palette for the whole program, and the sheet, the
// texture and the tint are made from it, so a test picks its palette before asking for them.
// cleanup() returns to the default after each test. The widget tests also put the sheet on the
// application, grab pictures and count pixels of an exact colour, and they must take the sheet off
// again themselves.
void overwrite_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The text of one rule of the sheet, from its selector line to the closing brace.
QString rule(const QString& sheet, const QString& selector) {
    // The line break before the selector and the " {" after it keep `QPushButton` from matching
    // `QPushButton#dangerButton`. `start` is the place of the line break.
    const qsizetype start = sheet.indexOf(u'\n' + selector + u" {"_s);
    // The empty result makes a later contains() check fail, so a missing rule does not pass
    // unnoticed.
    if (start < 0) {
        return {};
    }
    // With the line break at 10 and the brace at 30 this takes 20 characters from 11 on, including
    // the brace.
    return sheet.mid(start + 1, sheet.indexOf(u'}', start) - start);
}

// Only exact matches count; pixels blended at smooth edges are left out.
int count_of(const QImage& image, const QColor& colour) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            found += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return found;
}

// The thickest run of `colour` met going down the middle column of `area`.
int thickest_run_down(const QImage& image, const QRect& area, const QColor& colour) {
    int thickest = 0;
    int run = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Another colour resets the run, so the upper and lower edges of a ring are measured
        // apart. Ring, ring, other, ring gives 2, not 3.
        run = image.pixelColor(area.center().x(), y) == colour ? run + 1 : 0;
        thickest = std::max(thickest, run);
    }
    return thickest;
}

// Pixels lie row by row with three bytes each: for size 64, the pixel (0, 1) starts at byte 192.
// The casts matter where char is signed, since a byte of 200 would otherwise read as -56.
QColor pixel(const QByteArray& pixels, int size, int x, int y) {
    const qsizetype at = (qsizetype(y) * size + x) * 3;
    return QColor(static_cast<unsigned char>(pixels[at]),
                  static_cast<unsigned char>(pixels[at + 1]),
                  static_cast<unsigned char>(pixels[at + 2]));
}

} // namespace

// Qt Test runs the slots in the order of declaration. A slot ending in `_data` is not a test but
// supplies the rows for the test of the same name.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must stay first: it sees the palette before any switch.
    void nussholz_is_current_before_any_switch();
    void switching_changes_every_reading();
    void unknown_names_give_the_default_data();
    void unknown_names_give_the_default();
    void application_palette_follows_the_current_palette();
    void placeholders_take_the_whole_name_data();
    void placeholders_take_the_whole_name();
    void sheet_is_complete_in_every_palette();
    void sheet_is_cached_until_the_next_switch();
    void buttons_look_disabled_when_disabled_data();
    void buttons_look_disabled_when_disabled();
    void focused_controls_show_the_ring_data();
    void focused_controls_show_the_ring();
    void icons_are_written_once();
    void icon_templates_are_valid_svg();
    void icon_requests_that_cannot_name_a_file_give_nothing_data();
    void icon_requests_that_cannot_name_a_file_give_nothing();
    void wood_pixels_match_the_grain();
    void wood_grain_repeats_with_the_tile_data();
    void wood_grain_repeats_with_the_tile();
    void wood_texture_is_cached_per_size();
    void sepia_tones_by_grey_value();
    void sepia_matches_multiply_painting_data();
    void sepia_matches_multiply_painting();
    void cleanup();
};

// Qt Test calls this after each test and each data row, also after a failed one, so a palette
// never leaks into the next.
void TestTheme::cleanup() {
    theme::use_palette(theme::DEFAULT_PALETTE);
}

void TestTheme::nussholz_is_current_before_any_switch() {
    QCOMPARE(theme::current().BRASS.name(), u"#c8912f"_s);
    // Compares addresses: the current palette is the constant itself, not a copy.
    QCOMPARE(&theme::current_palette(), &theme::NUSSHOLZ);
}

void TestTheme::switching_changes_every_reading() {
    QCOMPARE(theme::palette_names(), (QStringList{u"nussholz"_s, u"ahorn"_s, u"nachtblau"_s}));

    const theme::Palette& blue = theme::use_palette(u"nachtblau"_s);
    QCOMPARE(&blue, &theme::NACHTBLAU);
    QCOMPARE(theme::current().TEXT.name(), u"#e4ebf4"_s);
    QCOMPARE(theme::current().HAS_WOOD_GRAIN, false);
    QCOMPARE(theme::current().PANEL_SHADING, (theme::Shading{70, 16, 90}));

    theme::use_palette(u"nussholz"_s);
    QCOMPARE(theme::current().PANEL_SHADING, (theme::Shading{90, 20, 110}));
    QCOMPARE(theme::current().HAS_WOOD_GRAIN, true);
    QCOMPARE(theme::current().HEADER_VEIL, QColor(26, 14, 6, 105));
    QCOMPARE(theme::current().HEADER_VIGNETTE, (theme::Vignette{12, 6, 2, 130, 25, 150}));
}

// Palette names mind capitals, so "Ahorn" is as unknown as "blau".
void TestTheme::unknown_names_give_the_default_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("capital letter") << u"Ahorn"_s;
    QTest::addRow("empty") << QString();
    QTest::addRow("unknown") << u"blau"_s;
}

void TestTheme::unknown_names_give_the_default() {
    QFETCH(QString, name);
    // Starts from a palette that is not the default, otherwise falling back could not be told from
    // keeping the old one.
    theme::use_palette(u"ahorn"_s);
    const theme::Palette& chosen = theme::use_palette(name);
    QCOMPARE(chosen.name, u"nussholz"_s);
    QCOMPARE(theme::current_palette().name, u"nussholz"_s);
}

void TestTheme::application_palette_follows_the_current_palette() {
    theme::use_palette(u"ahorn"_s);
    // Handing the colours to the application is a separate step after the switch, repeated below
    // for the second palette.
    theme::apply_palette(*qApp);
    const QPalette palette = QApplication::palette();
    // These four roles look the same in all groups; only the text roles checked further down
    // change when disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(palette.color(group, QPalette::Window).name(), u"#b08f60"_s);
        QCOMPARE(palette.color(group, QPalette::Base).name(), u"#fffdf8"_s);
        QCOMPARE(palette.color(group, QPalette::Highlight).name(), u"#e0a92c"_s);
        QCOMPARE(palette.color(group, QPalette::PlaceholderText).name(), u"#594733"_s);
    }
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text).name(), u"#372414"_s);
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::ButtonText).name(), u"#372414"_s);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QCOMPARE(palette.color(QPalette::Disabled, role).name(), u"#9a846b"_s);
    }

    theme::use_palette(u"nussholz"_s);
    theme::apply_palette(*qApp);
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), u"#180d05"_s);
}

void TestTheme::placeholders_take_the_whole_name_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filled");
    // `TEXT` is the beginning of `TEXT_MUTED`. Replacing the shorter name first would leave
    // "#111111_MUTED".
    QTest::addRow("longer name") << u"color: $TEXT_MUTED;"_s << u"color: #222222;"_s;
    QTest::addRow("shorter name") << u"color: $TEXT;"_s << u"color: #111111;"_s;
    QTest::addRow("both, at the ends") << u"$TEXT $TEXT_MUTED"_s << u"#111111 #222222"_s;
    QTest::addRow("inside a url") << u"url(\"$ICON\")"_s << u"url(\"/tmp/a.svg\")"_s;
    // A name that only begins like a known one is left whole, dollar sign included.
    QTest::addRow("name without value kept")
        << u"$TEXT_MUTEDX $TEXTURE"_s << u"$TEXT_MUTEDX $TEXTURE"_s;
    QTest::addRow("lone dollar") << u"a $ b"_s << u"a $ b"_s;
}

void TestTheme::placeholders_take_the_whole_name() {
    QFETCH(QString, text);
    QFETCH(QString, filled);
    const QHash<QString, QString> values = {
        {u"TEXT"_s, u"#111111"_s}, {u"TEXT_MUTED"_s, u"#222222"_s}, {u"ICON"_s, u"/tmp/a.svg"_s}};
    QCOMPARE(theme::_fill_placeholders(text, values), filled);
}

void TestTheme::sheet_is_complete_in_every_palette() {
    for (const theme::Palette* palette : theme::PALETTES) {
        theme::use_palette(palette->name);
        const QString sheet = theme::stylesheet();
        // Unknown placeholders stay in the text, so a dollar sign left here reveals a name the
        // palette does not fill.
        QVERIFY2(!sheet.contains(u'$'), qPrintable(palette->name));
        QVERIFY(sheet.contains(theme::UI_FONT));
        // Ties the sheet to the palette of this round, so one left over from the round before
        // would fail.
        QVERIFY(rule(sheet, u"QLabel#pageHint"_s).contains(palette->TEXT_MUTED.name()));
    }

    theme::use_palette(u"nussholz"_s);
    const QString walnut = theme::stylesheet();
    QVERIFY(rule(walnut, u"QPushButton"_s).contains(u"color: #190e05;"_s));
    // Takes the directory from one icon's path, since its full name is not fixed.
    const QString icon_directory =
        QFileInfo(theme::icon_path(u"check"_s, u"#190e05"_s)).absolutePath();
    for (const QString& file : {u"check-190e05.svg"_s, u"check-fdf1d4.svg"_s,
                                u"chevron_down-c0a37c.svg"_s, u"chevron_up-c0a37c.svg"_s}) {
        const QString path = icon_directory + u'/' + file;
        // The sheet must name the icon by its full path, and the file must be there for Qt to
        // load.
        QVERIFY2(walnut.contains(u"url(\""_s + path + u"\")"_s), qPrintable(file));
        QVERIFY(QFileInfo::exists(path));
    }
    // A backslash starts an escape in a style sheet, so the paths inside need forward slashes.
    QVERIFY(!walnut.contains(u'\\'));

    theme::use_palette(u"ahorn"_s);
    QVERIFY(rule(theme::stylesheet(), u"QPushButton"_s).contains(u"color: #fff8e8;"_s));
}

void TestTheme::sheet_is_cached_until_the_next_switch() {
    theme::use_palette(u"nussholz"_s);
    const QString first = theme::stylesheet();
    // Asks for the path of an icon the sheet uses; the file serves as a marker for whether the
    // sheet is built again.
    const QString tick = theme::icon_path(u"check"_s, u"#190e05"_s);

    // A cached sheet writes nothing: the removed icon stays removed.
    QVERIFY(QFile::remove(tick));
    const QString second = theme::stylesheet();
    // Shared data proves that the same string came back, not an equal one built a second time.
    QVERIFY(second.isSharedWith(first));
    QVERIFY(!QFileInfo::exists(tick));

    // Even a switch to the same palette drops the cache and builds (and writes) anew.
    theme::use_palette(u"nussholz"_s);
    // The text is equal after the rebuild, so only the icon file, written again, shows that the
    // cache was dropped.
    QCOMPARE(theme::stylesheet(), first);
    QVERIFY(QFileInfo::exists(tick));
}

void TestTheme::buttons_look_disabled_when_disabled_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("object_name");
    for (const QString& palette : theme::palette_names()) {
        // The empty name stands for a button without an object name, which gets the plain rule.
        for (const QString& kind : {QString(), u"secondaryButton"_s, u"dangerButton"_s}) {
            QTest::addRow("%s %s", qPrintable(palette), kind.isEmpty() ? "plain" : qPrintable(kind))
                << palette << kind;
        }
    }
}

void TestTheme::buttons_look_disabled_when_disabled() {
    QFETCH(QString, palette);
    QFETCH(QString, object_name);
    // The palette comes first because the sheet is filled from the current one.
    const theme::Palette& colours = theme::use_palette(palette);
    // Qt reports a sheet it cannot parse as a warning.
    QTest::failOnWarning(QRegularExpression(u"."_s));
    qApp->setStyleSheet(theme::stylesheet());

    QPushButton button(u"Zurücksetzen"_s);
    // Set before polishing, because the sheet picks its rules by object name at that point.
    button.setObjectName(object_name);
    button.setFixedSize(200, 48);
    button.ensurePolished();
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    // The sheet belongs to the application and would reach later tests. Both pictures are taken by
    // now.
    qApp->setStyleSheet(QString());

    // Every kind keeps its own enabled look: a gradient, lighter at the top.
    QVERIFY(enabled.pixelColor(100, 6) != enabled.pixelColor(100, 42));
    QVERIFY(enabled.pixelColor(100, 6) != colours.WOOD_DARK);
    // Disabled, every kind turns flat and dark with the disabled text colour.
    QCOMPARE(disabled.pixelColor(100, 6), colours.WOOD_DARK);
    // The same colour at both heights means the gradient is gone.
    QCOMPARE(disabled.pixelColor(100, 42), colours.WOOD_DARK);
    const auto count = [](const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                found += image.pixelColor(x, y) == colour ? 1 : 0;
            }
        }
        return found;
    };
    // Smooth letters blend at their edges, so one pixel in the pure colour is enough.
    QVERIFY(count(disabled, colours.TEXT_DISABLED) > 0);
    // The enabled text colours must vanish entirely.
    QCOMPARE(count(disabled, colours.TEXT), 0);
    QCOMPARE(count(disabled, colours.DANGER_TEXT), 0);
}

void TestTheme::focused_controls_show_the_ring_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("control");
    for (const QString& palette : theme::palette_names()) {
        // The first three name buttons, and the second and third are real object names from the
        // sheet. Each control runs once per palette.
        for (const char* control :
             {"button", "secondaryButton", "dangerButton", "line edit", "plain text edit",
              "combo box", "spin box", "date edit", "check box", "table cell", "list entry", "tab",
              "slider", "scrolled page"}) {
            QTest::addRow("%s %s", qPrintable(palette), control)
                << palette << QString::fromLatin1(control);
        }
    }
}

void TestTheme::focused_controls_show_the_ring() {
    QFETCH(QString, palette);
    QFETCH(QString, control);
    const QColor ring = theme::use_palette(palette).FOCUS;
    // A sheet Qt cannot parse is reported as a warning; the offscreen platform warns of its own.
    QTest::failOnWarning(QRegularExpression(u"^(?!This plugin does not support)"_s));
    qApp->setStyleSheet(theme::stylesheet());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Takes the focus first, so the control can be pictured without it.
    auto* elsewhere = new QLineEdit(u"anderswo"_s);
    layout->addWidget(elsewhere);
    QWidget* focused = nullptr;
    // Where the ring must run, in the coordinates of `drawn`.
    QWidget* drawn = nullptr;
    // A function instead of a rectangle, because the positions are settled only once the window is
    // shown and laid out.
    std::function<QRect()> ring_area;
    // The first test minds capitals: "secondaryButton" ends in "Button" while "button" does not,
    // hence the second condition.
    if (control.endsWith(u"Button"_s) || control == u"button"_s) {
        auto* button = new QPushButton(u"Speichern"_s);
        button->setObjectName(control == u"button"_s ? QString() : control);
        focused = button;
    } else if (control == u"line edit"_s) {
        focused = new QLineEdit(u"Kreuzpolka"_s);
    } else if (control == u"plain text edit"_s) {
        focused = new QPlainTextEdit(u"Notiz"_s);
    } else if (control == u"combo box"_s) {
        auto* box = new QComboBox;
        box->addItems({u"Polka"_s, u"Walzer"_s});
        focused = box;
    } else if (control == u"spin box"_s) {
        focused = new QSpinBox;
    } else if (control == u"date edit"_s) {
        focused = new QDateEdit(QDate(2026, 5, 1));
    } else if (control == u"check box"_s) {
        auto* box = new QCheckBox(u"Fehlerfrei"_s);
        box->setChecked(true);
        focused = box;
        // The ring is looked for at the little box, not round the text beside it. The style works
        // out that rectangle under the current sheet.
        ring_area = [box] {
            QStyleOptionButton option;
            option.initFrom(box);
            return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        };
    } else if (control == u"table cell"_s) {
        auto* table = new QTableWidget(2, 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                table->setItem(row, column, new QTableWidgetItem(u"Polka"_s));
            }
        }
        table->setCurrentCell(1, 1);
        focused = table;
        // visualItemRect() counts from the viewport, so the viewport is grabbed, not the whole
        // table.
        drawn = table->viewport();
        ring_area = [table] { return table->visualItemRect(table->item(1, 1)); };
    } else if (control == u"list entry"_s) {
        auto* list = new QListWidget;
        list->addItems({u"Polka"_s, u"Walzer"_s});
        list->setCurrentRow(1);
        focused = list;
        // As with the table, the entry's rectangle is given in viewport coordinates.
        drawn = list->viewport();
        ring_area = [list] { return list->visualItemRect(list->item(1)); };
    } else if (control == u"tab"_s) {
        auto* tabs = new QTabBar;
        tabs->addTab(u"Bibliothek"_s);
        tabs->addTab(u"Üben"_s);
        tabs->setCurrentIndex(1);
        focused = tabs;
        ring_area = [tabs] { return tabs->tabRect(1); };
    } else if (control == u"slider"_s) {
        focused = new QSlider(Qt::Horizontal);
    } else if (control == u"scrolled page"_s) {
        auto* pages = new QTabWidget;
        auto* page = new QScrollArea;
        // Without a frame of its own, the page can show an outline only through the sheet.
        page->setFrameShape(QFrame::NoFrame);
        page->setWidgetResizable(true);
        page->setWidget(new QLabel(u"Woran heute arbeiten?"_s));
        pages->addTab(page, u"Üben"_s);
        // The tab widget goes into the layout, while the focus goes to the page inside it.
        layout->addWidget(pages);
        focused = page;
    }
    // Catches a control name in the data that has no branch above.
    QVERIFY(focused);
    // The scrolled page already has a parent and must stay in its tab.
    if (!focused->parentWidget()) {
        layout->addWidget(focused);
    }
    drawn = drawn ? drawn : focused;
    // Controls without an entry or box of their own carry the ring round their whole area.
    if (!ring_area) {
        ring_area = [drawn] { return drawn->rect(); };
    }
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so hasFocus() would stay false
    // before this.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    elsewhere->setFocus();
    QTRY_VERIFY(elsewhere->hasFocus());
    // The current cell, entry or tab is already chosen here, so the two pictures differ by the
    // focus and not by the selection.
    const QImage before = drawn->grab().toImage();
    // The focus arrives as if by the Tab key.
    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    const QImage after = drawn->grab().toImage();
    // Read while the sheet is still set, because taking it off can move and resize what was
    // pictured.
    const QRect area = ring_area();
    qApp->setStyleSheet(QString());

    // The ring's colour is kept for the focus; the ring is at least 2 px thick and runs round
    // the control (or its current entry).
    QCOMPARE(count_of(before, ring), 0);
    // The middle column crosses the upper and lower edges, so the longest run there is the
    // thickness of one of them.
    const int thickness = thickest_run_down(after, area, ring);
    QVERIFY2(thickness >= 2, qPrintable(u"ring %1 px thick"_s.arg(thickness)));
    // An area of 200 by 40 needs 240 pixels. A closed line of 1 px has about 480, which leaves
    // room for round corners and blended pixels.
    const int length = count_of(after.copy(area), ring);
    QVERIFY2(length >= area.width() + area.height(), qPrintable(u"%1 ring pixels"_s.arg(length)));
}

void TestTheme::icons_are_written_once() {
    // The file is named after the icon and the colour without its hash sign.
    const QString path = theme::icon_path(u"clip"_s, u"#e6b955"_s);
    QCOMPARE(QFileInfo(path).fileName(), u"clip-e6b955.svg"_s);
    QVERIFY(QFileInfo(path).absoluteDir().dirName().startsWith(u"taktstube-symbole-"_s));
    QVERIFY(!path.contains(u'\\'));
    QVERIFY(read_file(path).contains(R"(stroke="#e6b955")"));

    // Marks the file: if a later request wrote the icon again, "kept" would be gone.
    overwrite_file(path, "kept");
    QCOMPARE(theme::icon_path(u"clip"_s, u"#e6b955"_s), path);
    QCOMPARE(theme::_icon_url(u"clip"_s, u"#e6b955"_s), path);
    QCOMPARE(read_file(path), QByteArray("kept"));

    // A QColor is named as the palettes name their colours.
    QCOMPARE(QFileInfo(theme::icon_path(u"note"_s, theme::NUSSHOLZ.INK)).fileName(),
             u"note-190e05.svg"_s);

    // The icon is loaded once and shared; an icon without a file is null.
    const QIcon clip = theme::icon(u"clip"_s, QColor(u"#123456"_s));
    QVERIFY(!clip.isNull());
    // Equal cache keys mean the same shared icon; another colour must give another one.
    QCOMPARE(theme::icon(u"clip"_s, QColor(u"#123456"_s)).cacheKey(), clip.cacheKey());
    QVERIFY(theme::icon(u"clip"_s, QColor(u"#654321"_s)).cacheKey() != clip.cacheKey());
    QVERIFY(theme::icon(u"harp"_s, QColor(u"#123456"_s)).isNull());
}

void TestTheme::icon_templates_are_valid_svg() {
    QStringList names;
    for (const theme::IconTemplate& icon : theme::ICON_TEMPLATES) {
        // Icons are found by name, so a second template of the same name could never be drawn.
        QVERIFY2(!names.contains(icon.name), qPrintable(icon.name));
        names.append(icon.name);
        const QString path = theme::icon_path(icon.name, u"#123456"_s);
        QCOMPARE(QFileInfo(path).fileName(), icon.name + u"-123456.svg"_s);
        const QByteArray content = read_file(path);
        // A mark left in the text would mean that the colour was not filled in.
        QVERIFY2(!content.contains("{colour}"), qPrintable(icon.name));
        QSvgRenderer renderer(content);
        QVERIFY2(renderer.isValid(), qPrintable(icon.name));
        // The check mark is drawn on 20 by 20, the chevrons on 12 by 8 and the others on 24 by 24.
        // A new template of another size needs its own case here.
        const QSize canvas = icon.name == u"check"_s            ? QSize(20, 20)
                             : icon.name.startsWith(u"chevron") ? QSize(12, 8)
                                                                : QSize(24, 24);
        QCOMPARE(renderer.defaultSize(), canvas);
        // The view box must equal the default size, so a unit in the drawing is one pixel at that
        // size.
        QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), canvas));

        // Loaded the way the windows load it, the icon draws something.
        const QImage image = theme::icon(icon.name, QColor(u"#123456"_s))
                                 .pixmap(canvas)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(icon.name));
        // One pixel that is not fully transparent is enough, and both loops stop there.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x) {
                drawn = qAlpha(image.pixel(x, y)) > 0;
            }
        }
        QVERIFY2(drawn, qPrintable(icon.name));
    }
}

void TestTheme::icon_requests_that_cannot_name_a_file_give_nothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    QTest::addRow("unknown icon") << u"harp"_s << u"#123456"_s;
    // The colour becomes part of the file name, so slashes and dots in it must not form a path.
    QTest::addRow("path in colour") << u"clip"_s << u"#../../x"_s;
    QTest::addRow("colour without hash") << u"clip"_s << u"123456"_s;
    // Only the long form with six digits is accepted, although Qt itself also reads "#123" as a
    // colour.
    QTest::addRow("short colour") << u"clip"_s << u"#123"_s;
}

void TestTheme::icon_requests_that_cannot_name_a_file_give_nothing() {
    QFETCH(QString, name);
    QFETCH(QString, colour);
    // An empty path is the sign of refusal.
    QVERIFY(theme::icon_path(name, colour).isEmpty());
}

void TestTheme::wood_pixels_match_the_grain() {
    theme::use_palette(u"nussholz"_s);
    const int size = theme::TEXTURE_SIZE;
    const QByteArray pixels = theme::_wood_pixels(size);
    // Three bytes per pixel and no padding at the end of a row; pixel() and the loop below rely on
    // it.
    QCOMPARE(pixels.size(), qsizetype(size) * size * 3);
    QCOMPARE(pixel(pixels, size, 0, 0), QColor(68, 42, 24));
    QCOMPARE(pixel(pixels, size, 0, 1), QColor(71, 44, 25));

    // The light side reaches only halfway to WOOD_LIGHT, the dark side all the way to WOOD_DARK.
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const int value = static_cast<unsigned char>(pixels[i]);
        // The remainder picks the channel: bytes 0, 3 and 6 are red, 1, 4 and 7 green.
        low[i % 3] = std::min(low[i % 3], value);
        high[i % 3] = std::max(high[i % 3], value);
    }
    // Each channel has its own minimum, so this colour need not occur as a pixel.
    QCOMPARE(QColor(low[0], low[1], low[2]), QColor(43, 23, 16));
    QCOMPARE(QColor(high[0], high[1], high[2]), QColor(77, 48, 28));

    // The pixmap carries the same bytes.
    const QImage image = theme::wood_texture().toImage();
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.pixelColor(0, 1), QColor(71, 44, 25));
    // Column and row differ here, so a picture with swapped axes would not pass by symmetry.
    QCOMPARE(image.pixelColor(200, 117), pixel(pixels, size, 200, 117));
}

void TestTheme::wood_grain_repeats_with_the_tile_data() {
    QTest::addColumn<int>("size");
    // The grain has to close for sizes other than the usual one as well, including an odd one.
    QTest::addRow("default") << theme::TEXTURE_SIZE;
    QTest::addRow("small") << 64;
    QTest::addRow("odd") << 101;
}

void TestTheme::wood_grain_repeats_with_the_tile() {
    QFETCH(int, size);
    for (int i = 0; i < size; i += 7) {
        // One step past the last column must give column 0 again, and the next line asks the same
        // of the rows. The tolerance covers rounding only.
        QVERIFY(qAbs(theme::_wood_grain(size, i, size) - theme::_wood_grain(0, i, size)) < 1e-9);
        QVERIFY(qAbs(theme::_wood_grain(i, size, size) - theme::_wood_grain(i, 0, size)) < 1e-9);
    }
    // No seam: across the tile's edge the grain changes no more than between neighbours inside.
    double largest_inner_step = 0;
    // Gathers the jumps from the last column to the first, which lie side by side when the tile is
    // repeated.
    double largest_edge_step = 0;
    for (int i = 0; i < size; ++i) {
        // Starts at 1 because each step is measured against the column to the left. A size of 64
        // gives 63 inner steps per row.
        for (int j = 1; j < size; ++j) {
            largest_inner_step =
                std::max(largest_inner_step,
                         qAbs(theme::_wood_grain(j, i, size) - theme::_wood_grain(j - 1, i, size)));
        }
        largest_edge_step =
            std::max(largest_edge_step,
                     qAbs(theme::_wood_grain(0, i, size) - theme::_wood_grain(size - 1, i, size)));
    }
    QVERIFY(largest_edge_step <= largest_inner_step + 1e-9);
}

void TestTheme::wood_texture_is_cached_per_size() {
    theme::use_palette(u"nussholz"_s);
    // The cache key names the pixmap's contents, so an equal key means it was not painted again.
    const qint64 walnut = theme::wood_texture().cacheKey();
    QCOMPARE(theme::wood_texture(theme::TEXTURE_SIZE).cacheKey(), walnut);

    const qint64 small = theme::wood_texture(64).cacheKey();
    QCOMPARE(theme::wood_texture(64).size(), QSize(64, 64));
    QCOMPARE(theme::wood_texture().cacheKey(), walnut);
    // A third size pushes out the oldest.
    theme::wood_texture(32);
    // Two sizes are kept. The default was asked for last but made first, and it is the one that
    // goes, so the order of making decides, not the last use.
    QCOMPARE(theme::wood_texture(64).cacheKey(), small);
    QVERIFY(theme::wood_texture().cacheKey() != walnut);

    // Makes the default size anew, so the comparison after the switch starts from a cached
    // texture.
    const qint64 again = theme::wood_texture().cacheKey();
    theme::use_palette(u"ahorn"_s);
    const QPixmap maple = theme::wood_texture();
    // The size is the same, so only the switch of palette can have forced a new texture.
    QVERIFY(maple.cacheKey() != again);
    const QColor base = theme::AHORN.WOOD_BASE;
    const QColor light = theme::AHORN.WOOD_LIGHT;
    const QColor corner = maple.toImage().pixelColor(0, 0);
    // This corner lies on the light side of the grain, so its red falls between the base and the
    // light colour.
    QVERIFY(corner.red() >= base.red() && corner.red() <= light.red());
}

void TestTheme::sepia_tones_by_grey_value() {
    // An empty picture passes through as an empty one.
    QVERIFY(theme::sepia_pixmap(QPixmap()).isNull());

    theme::use_palette(u"nussholz"_s);
    // White takes on the full tint and black stays black, the two ends of the scale.
    for (const auto& [fill, expected] : {std::pair{QColor(Qt::white), QColor(0xcf, 0xa8, 0x78)},
                                         std::pair{QColor(Qt::black), QColor(Qt::black)}}) {
        // Width and height differ, so swapped sides would show in the size.
        QImage source(7, 5, QImage::Format_RGB32);
        source.fill(fill);
        const QPixmap toned = theme::sepia_pixmap(QPixmap::fromImage(source));
        QCOMPARE(toned.size(), QSize(7, 5));
        const QImage result = toned.toImage();
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                QCOMPARE(result.pixelColor(x, y), expected);
            }
        }
    }
}

void TestTheme::sepia_matches_multiply_painting_data() {
    QTest::addColumn<QString>("palette");
    for (const theme::Palette* palette : theme::PALETTES) {
        QTest::addRow("%s", qPrintable(palette->name)) << palette->name;
    }
}

// The tint is computed per grey value; painting the grey picture onto the tint in multiply mode
// must give the very same pixels, for every grey value and every palette.
void TestTheme::sepia_matches_multiply_painting() {
    QFETCH(QString, palette);
    theme::use_palette(palette);
    QImage source(256, 3, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        // The first row holds each grey value from 0 to 255 once.
        source.setPixel(x, 0, qRgb(x, x, x));
        // The other two rows are coloured, to check the step to grey as well. For x = 40 they hold
        // (40, 215, 24) and (8, 20, 215).
        source.setPixel(x, 1, qRgb(x, 255 - x, (x * 7) % 256));
        source.setPixel(x, 2, qRgb((x * 13) % 256, x / 2, 255 - x));
    }
    QImage expected(source.size(), QImage::Format_ARGB32_Premultiplied);
    // The tint lies underneath, and the grey picture is painted over it.
    expected.fill(theme::current().SEPIA);
    {
        // The painter lives in its own block so that it has finished before the picture is read.
        QPainter painter(&expected);
        // Each channel becomes tint times grey divided by 255, so white leaves the tint as it is.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, source.convertToFormat(QImage::Format_Grayscale8));
    }
    const QImage toned = theme::sepia_pixmap(source).toImage();
    QCOMPARE(toned.size(), source.size());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // No tolerance here: a different way of rounding in the tint would already fail.
            QCOMPARE(toned.pixel(x, y), expected.pixel(x, y));
        }
    }
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
