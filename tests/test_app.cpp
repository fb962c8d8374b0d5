// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"
#include "app/startup.h"
#include "look/window_geometry.h"
#include "test_support.h"

#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

// Checks the parts of the program that need no window: the command-line parser, the readers that
// turn stored settings into usable values, and the calculation that fits a window on a screen. Qt
// Test runs each slot ending in _data first, then the slot of the same name once per row, which
// fetches its columns by name; names and types must therefore agree in both slots. The settings
// rows share one QSettings store, set up by initTestCase before the first test and emptied again
// for each row.
class TestApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("smoke_test");

        // A status of -1 marks a command line that must yield Options, so the program goes on. The
        // values 0 and 2 are the exit statuses expected of a CommandLineExit.
        QTest::addRow("nothing") << QStringList{u"taktstube"_s} << -1 << QString() << false;
        QTest::addRow("database and smoke test")
            << QStringList{u"taktstube"_s, u"--database"_s, u"x/y.db"_s, u"--smoke-test"_s} << -1
            << u"x/y.db"_s << true;
        QTest::addRow("database with equals")
            << QStringList{u"taktstube"_s, u"--database=z.db"_s} << -1 << u"z.db"_s << false;
        QTest::addRow("help") << QStringList{u"taktstube"_s, u"--help"_s} << 0 << QString()
                              << false;
        QTest::addRow("unknown option")
            << QStringList{u"taktstube"_s, u"--farbe"_s} << 2 << QString() << false;
        QTest::addRow("missing path")
            << QStringList{u"taktstube"_s, u"--database"_s} << 2 << QString() << false;
        QTest::addRow("stray argument")
            << QStringList{u"taktstube"_s, u"datei.db"_s} << 2 << QString() << false;
        // Qt's own parser brings --help-all along with --help; here it must be refused like an
        // unknown option.
        QTest::addRow("help all") << QStringList{u"taktstube"_s, u"--help-all"_s} << 2 << QString()
                                  << false;
        QTest::addRow("value for a switch")
            << QStringList{u"taktstube"_s, u"--help=ja"_s} << 2 << QString() << false;
        // The valid --smoke-test in front does not rescue the line. An empty path is an error in
        // both spellings, after the equals sign here and as an argument of its own in the next
        // row.
        QTest::addRow("empty path after equals")
            << QStringList{u"taktstube"_s, u"--smoke-test"_s, u"--database="_s} << 2 << QString()
            << false;
        QTest::addRow("empty path")
            << QStringList{u"taktstube"_s, u"--database"_s, QString()} << 2 << QString() << false;
    }

    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, database);
        QFETCH(bool, smoke_test);

        const auto parsed = app::parse_arguments(arguments);
        if (status < 0) {
            // get_if gives null when the parser chose the other alternative. QVERIFY then leaves
            // the slot, so the pointer is not followed.
            const auto* options = std::get_if<app::Options>(&parsed);
            QVERIFY(options != nullptr);
            // An option that was not given compares as an empty string, which is why rows without
            // a database expect QString().
            QCOMPARE(options->database.value_or(QString()), database);
            QCOMPARE(options->smoke_test, smoke_test);
            return;
        }
        const auto* exit = std::get_if<app::CommandLineExit>(&parsed);
        QVERIFY(exit != nullptr);
        QCOMPARE(exit->status, status);
        // The usage line is required for status 0 and status 2 alike, so a mistyped option shows
        // the same help as --help does.
        QVERIFY(exit->text.contains(u"Aufruf: taktstube"_s));
        // German only: none of Qt's English words.
        for (const QString& english : {u"Usage"_s, u"Options"_s, u"Displays"_s}) {
            QVERIFY2(!exit->text.contains(english), qPrintable(exit->text));
        }
        if (status == 0) {
            QVERIFY(exit->text.contains(u"  --database PFAD  Arbeitet mit der Datenbank"_s));
            // The check of an installed program is not for people.
            QVERIFY(!exit->text.contains(u"--smoke-test"_s));
        }
    }

    void version_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("long") << QStringList{u"taktstube"_s, u"--version"_s};
        QTest::addRow("short") << QStringList{u"taktstube"_s, u"-v"_s};
        QTest::addRow("before other options")
            << QStringList{u"taktstube"_s, u"--version"_s, u"--smoke-test"_s};
    }

    // Only the version line, for scripts and package tools to read; help names the option.
    void version() {
        QFETCH(QStringList, arguments);
        const auto parsed = app::parse_arguments(arguments);
        const auto* exit = std::get_if<app::CommandLineExit>(&parsed);
        QVERIFY(exit != nullptr);
        QCOMPARE(exit->status, 0);
        // The anchors allow nothing before or after the line: "Taktstube 1.4" with its newline
        // matches, while "Taktstube 1.4.2" or an added usage text does not.
        QVERIFY2(QRegularExpression(u"^Taktstube \\d+\\.\\d+\n$"_s).match(exit->text).hasMatch(),
                 qPrintable(exit->text));

        const auto help = app::parse_arguments({u"taktstube"_s, u"--help"_s});
        // std::get throws if --help yields Options, which fails the test without a check of its
        // own.
        QVERIFY(std::get<app::CommandLineExit>(help).text.contains(u"--version"_s));
    }

    void settings_validation_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");

        // Held as QString because Qt Test compares the type of each streamed value with the type
        // declared for its column.
        const QString appearance = app::APPEARANCE_SETTING;
        const QString stale = app::STALE_AFTER_SETTING;
        const QString step = app::BPM_STEP_SETTING;
        const QString category = app::OPEN_CATEGORY_SETTING;
        // An invalid QVariant in the stored column means that the key is not written at all, so
        // this row asks for the default.
        QTest::addRow("palette absent") << appearance << QVariant() << QVariant(u"nussholz"_s);
        QTest::addRow("palette ahorn")
            << appearance << QVariant(u"ahorn"_s) << QVariant(u"ahorn"_s);
        QTest::addRow("palette capitalised")
            << appearance << QVariant(u"Ahorn"_s) << QVariant(u"nussholz"_s);
        QTest::addRow("palette not text") << appearance << QVariant(7) << QVariant(u"nussholz"_s);
        QTest::addRow("stale absent") << stale << QVariant() << QVariant(14);
        // Numbers out of range are pulled to the nearest limit, 500 to 365 and -3 to 0, whereas
        // text that is no number falls back to the default of 14.
        QTest::addRow("stale 500") << stale << QVariant(500) << QVariant(365);
        QTest::addRow("stale -3") << stale << QVariant(-3) << QVariant(0);
        QTest::addRow("stale text") << stale << QVariant(u"abc"_s) << QVariant(14);
        QTest::addRow("stale as text number") << stale << QVariant(u"21"_s) << QVariant(21);
        QTest::addRow("step absent") << step << QVariant() << QVariant(2);
        // The step has a lower limit of 1, so 0 and -5 both become 1. Unreadable text gives the
        // default of 2 instead.
        QTest::addRow("step 0") << step << QVariant(0) << QVariant(1);
        QTest::addRow("step -5") << step << QVariant(-5) << QVariant(1);
        QTest::addRow("step 10") << step << QVariant(10) << QVariant(10);
        QTest::addRow("step text") << step << QVariant(u"viel"_s) << QVariant(2);
        QTest::addRow("category Walzer")
            << category << QVariant(u"Walzer"_s) << QVariant(u"Walzer"_s);
        // A category must match exactly, including its capital. There is no default to fall back
        // on: a value that does not match counts as no category, written as an invalid QVariant.
        QTest::addRow("category lower case") << category << QVariant(u"walzer"_s) << QVariant();
        QTest::addRow("category unknown") << category << QVariant(u"Jodler"_s) << QVariant();
        QTest::addRow("category empty") << category << QVariant(QString()) << QVariant();
    }

    void settings_validation() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);

        QSettings settings;
        // Without this, a value stored by an earlier row would still be there for the rows that
        // expect an absent key.
        settings.clear();
        if (stored.isValid()) {
            settings.setValue(key, stored);
        }
        // Stays invalid when stored_category returns nothing, which equals the invalid QVariant
        // those rows expect.
        QVariant actual;
        if (key == app::APPEARANCE_SETTING) {
            actual = app::stored_appearance(settings);
        } else if (key == app::STALE_AFTER_SETTING) {
            actual = app::stored_stale_after(settings);
        } else if (key == app::BPM_STEP_SETTING) {
            actual = app::stored_bpm_step(settings);
        } else if (const auto category = app::stored_category(settings)) {
            actual = *category;
        }
        QCOMPARE(actual, expected);
    }

    void fit_on_screen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QRect>("expected");

        // The height is cut to 620, which is 80 less than the 700 available. The frame is then
        // centred: (1280 - 900) / 2 = 190 and (700 - 620) / 2 = 40.
        QTest::addRow("too high") << QRect(0, 0, 900, 740) << QRect(0, 0, 1280, 700) << QRect()
                                  << QRect(190, 40, 900, 620);
        QTest::addRow("fits") << QRect(0, 0, 500, 400) << QRect(0, 0, 1280, 700) << QRect()
                              << QRect(390, 150, 500, 400);
        // The size does not shrink below 320 by 240, even where the screen is smaller. Centring
        // would give -10 and -20, so the corner is held at 0, 0 to keep the top left reachable.
        QTest::addRow("tiny screen")
            << QRect(50, 50, 640, 480) << QRect(0, 0, 300, 200) << QRect() << QRect(0, 0, 320, 240);
        // Centred on the parent, the frame would start at 1100, 500 and run off the screen. It is
        // moved back to 879, 399, which is 1279 - 400 and 699 - 300; QRect counts its right and
        // bottom edges as the last pixel inside.
        QTest::addRow("parent partly off screen")
            << QRect(0, 0, 400, 300) << QRect(0, 0, 1280, 700) << QRect(1100, 500, 400, 300)
            << QRect(879, 399, 400, 300);
        // With nothing to measure against, the frame comes back unchanged, position included.
        QTest::addRow("no screen, no parent")
            << QRect(30, 40, 640, 480) << QRect() << QRect() << QRect(30, 40, 640, 480);
    }

    void fit_on_screen() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, parent);
        QFETCH(QRect, expected);

        // The table can only hold plain rectangles, so a null QRect stands for "no screen" or "no
        // parent" and becomes an empty optional here.
        const auto optional = [](const QRect& rect) {
            return rect.isNull() ? std::nullopt : std::optional<QRect>(rect);
        };
        QCOMPARE(fitted_geometry(frame, optional(available), optional(parent)), expected);
    }
};

QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
