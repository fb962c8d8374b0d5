// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_dialog.h"
#include "app/attachments/attachment_section.h"
#include "app/diary/diary_page.h"
#include "app/diary/practice_dialog.h"
#include "app/practice/practice_page.h"
#include "app/practice/practice_timer_card.h"
#include "app/window/main_window.h"
#include "app/common/prompts.h"
#include "core/repository.h"
#include "look/theme.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// The result is dereferenced unchecked, so the text must be a valid ISO moment.
LocalDateTime at(const QString& iso) {
    return *LocalDateTime::from_iso(iso);
}

// Column 0 of every row: the day text of a header row, the time of an entry row.
QStringList first_column(const QTableWidget* table) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A cell without an item reads as empty text, so the list keeps one place for each row.
        const QTableWidgetItem* item = table->item(row, 0);
        texts.append(item != nullptr ? item->text() : QString());
    }
    return texts;
}

bool is_header_row(const QTableWidget* table, int row) {
    // A header is told by its first cell spanning the full width; an entry row has a span of 1.
    return table->columnSpan(row, 0) == DiaryPage::COLUMN_COUNT;
}

} // namespace

class TestDiaryPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::TemporaryFolder> m_folder;
    // Declared after the folder and so destroyed before it, as the database file lies in that
    // folder.
    std::unique_ptr<SongRepository> m_store;
    qint64 m_walzer = 0;
    qint64 m_polka = 0;

    // Goes straight to the repository, so a window already open shows the entry only after
    // `refresh_diary()`. Bass and error-free are set each time, which the progress columns are
    // checked against.
    qint64 add_session(qint64 song_id, const QString& when, int minutes,
                       const QString& notes = {}) {
        return m_store->add_practice_session({.song_id = song_id,
                                              .practiced_at = at(when),
                                              .duration_minutes = minutes,
                                              .practiced_bpm = 100,
                                              .notes = notes,
                                              .bass = true,
                                              .error_free = true});
    }

    QStringList period_texts(const MainWindow& window) const {
        return {window.diary_year_field()->currentText(), window.diary_month_field()->currentText(),
                window.diary_week_field()->currentText()};
    }

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        // Runs before each test and each of its data rows, so every case starts with an empty
        // diary and the same two pieces.
        m_folder = std::make_unique<testing::TemporaryFolder>();
        m_store = std::make_unique<SongRepository>(m_folder->database_path());
        m_walzer = m_store->add_song({.title = u"Zillertaler Walzer"_s,
                                      .current_bpm = 100,
                                      .target_bpm = 150,
                                      .category = u"Walzer"_s});
        m_polka = m_store->add_song({.title = u"Annamirl Polka"_s,
                                     .current_bpm = 100,
                                     .target_bpm = 150,
                                     .category = u"Polka"_s});
    }

    void cleanup() {
        // The repository goes before the folder that holds its database file.
        m_store.reset();
        m_folder.reset();
    }

    void days_are_grouped_under_their_headers() {
        // The first two entries are only twenty minutes apart but lie on either side of midnight,
        // so they must end up under different days.
        add_session(m_polka, u"2026-07-10T00:10"_s, 45, u"Lange Notiz über den Bass"_s);
        add_session(m_walzer, u"2026-07-09T23:50"_s, 30);
        add_session(m_polka, u"2026-07-09T14:00"_s, 30);
        add_session(m_walzer, u"2026-07-09T10:00"_s, 25);
        MainWindow window(*m_store);
        // The given moment stands in for today, so the preset of the three fields does not depend
        // on the day the test runs.
        window.diary_page()->_restart_period_preset(at(u"2026-07-10T12:00"_s));
        const QTableWidget* table = window.diary_table();

        // Days and the entries within them run from newest to oldest. The header counts distinct
        // pieces: 9 July has three entries but two pieces, and 30 + 30 + 25 minutes make 1 h 25
        // min.
        QCOMPARE(first_column(table), (QStringList{
                                          u"Freitag, 10.07.26 · 1 Stück · 45 min"_s,
                                          u"00:10"_s,
                                          u"Donnerstag, 09.07.26 · 2 Stücke · 1 h 25 min"_s,
                                          u"23:50"_s,
                                          u"14:00"_s,
                                          u"10:00"_s,
                                      }));
        // The total adds up both days: 45 + 85 = 130 minutes, about 2.17 h.
        QCOMPARE(window.diary_total_label()->text(), u"Gesamt: 2,2 h"_s);
        QCOMPARE(period_texts(window), (QStringList{u"2026"_s, u"Juli"_s, u"KW 28"_s}));

        const QTableWidgetItem* header = table->item(0, 0);
        // Enabled and nothing else: a header can be neither selected nor edited.
        QCOMPARE(header->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
        QVERIFY(header->font().bold());
        QCOMPARE(header->foreground().color(), theme::current().HEADING);
        QCOMPARE(header->background().color(), theme::current().PANEL_SOFT);
        // A header row stands for no session, so looking one up gives nothing and the row has no
        // button.
        QCOMPARE(window.diary_page()->_session_at(0), std::nullopt);
        QCOMPARE(table->cellWidget(0, DiaryPage::ACTION_COLUMN), nullptr);

        // Row 1 belongs to the newest session, which the repository lists first.
        QCOMPARE(window.diary_page()->_session_at(1), m_store->list_practice_sessions().first().id);
        QCOMPARE(table->columnSpan(1, 0), 1);
        QCOMPARE(table->item(1, 1)->text(), u"Annamirl Polka"_s);
        QCOMPARE(table->item(1, 2)->text(), u"45 Min."_s);
        QCOMPARE(table->item(1, 3)->text(), u"100 BPM"_s);
        // The second and the fifth box match the bass and error-free flags set in `add_session()`;
        // the stages it leaves out stay unchecked.
        const QList<Qt::CheckState> stages = {Qt::Unchecked, Qt::Checked, Qt::Unchecked,
                                              Qt::Unchecked, Qt::Checked};
        for (int stage = 0; stage < 5; ++stage) {
            const QTableWidgetItem* box =
                table->item(1, DiaryPage::FIRST_PROGRESS_COLUMN + stage);
            QCOMPARE(box->checkState(), stages.at(stage));
            // The boxes only display the stages; a click in the table must not change them.
            QVERIFY(!box->flags().testFlag(Qt::ItemIsUserCheckable));
        }
        QCOMPARE(table->item(1, DiaryPage::NOTES_COLUMN)->toolTip(),
                 u"Lange Notiz über den Bass"_s);
        // Rows 0 and 2 are the headers, so these are the four entry rows.
        for (int row : {1, 3, 4, 5}) {
            QVERIFY(table->cellWidget(row, DiaryPage::ACTION_COLUMN) != nullptr);
        }
    }

    void the_first_fill_prefers_today_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("rows");

        // No entry lies in July, so the month falls back to all. 1 July 2026 is in week 27, as are
        // both June days, so the week stays: two headers and two entries make 4 rows.
        QTest::addRow("no entry in July yet")
            << QStringList{u"2026-06-29T18:00"_s, u"2026-06-30T18:00"_s} << u"2026-07-01T09:00"_s
            << QStringList{u"2026"_s, u"Alle Monate"_s, u"KW 27"_s} << 4;
        // With an entry in July the month can be preset too. Month and week apply together, which
        // leaves only the entry of 1 July and its header.
        QTest::addRow("an entry on 1 July")
            << QStringList{u"2026-06-29T18:00"_s, u"2026-06-30T18:00"_s, u"2026-07-01T08:00"_s}
            << u"2026-07-01T09:00"_s << QStringList{u"2026"_s, u"Juli"_s, u"KW 27"_s} << 2;
        // 15 July lies in week 29, which has no entry, so only the week falls back. The June entry
        // is still shut out by the month.
        QTest::addRow("nothing this week")
            << QStringList{u"2026-07-01T18:00"_s, u"2026-06-10T18:00"_s} << u"2026-07-15T09:00"_s
            << QStringList{u"2026"_s, u"Juli"_s, u"Alle Wochen"_s} << 2;
        // No entry lies in 2026, so the year falls back first, and month and week are then looked
        // up among all years. 1 July 2025 is in July and in week 27 as well, so its header and
        // entry remain.
        QTest::addRow("nothing this year, month among all years")
            << QStringList{u"2025-07-01T18:00"_s, u"2024-03-01T18:00"_s} << u"2026-07-01T09:00"_s
            << QStringList{u"Alle Jahre"_s, u"Juli"_s, u"KW 27"_s} << 2;
        QTest::addRow("empty diary")
            << QStringList{} << u"2026-07-01T09:00"_s
            << QStringList{u"Alle Jahre"_s, u"Alle Monate"_s, u"Alle Wochen"_s} << 0;
    }

    void the_first_fill_prefers_today() {
        QFETCH(QStringList, entries);
        QFETCH(QString, today);
        QFETCH(QStringList, fields);
        QFETCH(int, rows);
        for (const QString& entry : entries) {
            add_session(m_walzer, entry, 30);
        }
        MainWindow window(*m_store);
        window.diary_page()->_restart_period_preset(at(today));
        QCOMPARE(period_texts(window), fields);
        QCOMPARE(window.diary_table()->rowCount(), rows);
    }

    void later_refreshes_keep_the_choice_or_fall_back() {
        add_session(m_walzer, u"2026-07-09T18:00"_s, 30);
        add_session(m_polka, u"2026-06-15T18:00"_s, 45);
        MainWindow window(*m_store);
        window.diary_page()->_restart_period_preset(at(u"2026-07-09T20:00"_s));
        QCOMPARE(period_texts(window), (QStringList{u"2026"_s, u"Juli"_s, u"KW 28"_s}));

        // June has no week 28: the week falls back instead of showing an empty diary.
        QComboBox* month = window.diary_month_field();
        month->setCurrentIndex(month->findText(u"Juni"_s));
        QCOMPARE(period_texts(window), (QStringList{u"2026"_s, u"Juni"_s, u"Alle Wochen"_s}));
        QCOMPARE(first_column(window.diary_table()),
                 (QStringList{u"Montag, 15.06.26 · 1 Stück · 45 min"_s, u"18:00"_s}));
        // Only the June entry counts towards the total: 45 minutes are 0.75 h, rounded up to 0,8.
        QCOMPARE(window.diary_total_label()->text(), u"Gesamt: 0,8 h"_s);

        // A new entry today does not pull the fields back to today.
        add_session(m_walzer, u"2026-07-09T21:00"_s, 30);
        // The entry went in behind the window's back, so the page has to be told to read the diary
        // again.
        window.refresh_diary();
        QCOMPARE(period_texts(window), (QStringList{u"2026"_s, u"Juni"_s, u"Alle Wochen"_s}));
    }

    void an_empty_diary_stays_on_all_after_an_entry() {
        MainWindow window(*m_store);
        window.diary_page()->_restart_period_preset(at(u"2026-07-01T09:00"_s));
        QCOMPARE(window.diary_total_label()->text(), u"Gesamt: 0 h"_s);
        add_session(m_walzer, u"2026-07-01T10:00"_s, 30);
        window.refresh_diary();
        // The preset was used up on the empty diary. The first entry, though made on the day taken
        // as today, does not narrow the fields, and it shows with its header.
        QCOMPARE(period_texts(window),
                 (QStringList{u"Alle Jahre"_s, u"Alle Monate"_s, u"Alle Wochen"_s}));
        QCOMPARE(window.diary_table()->rowCount(), 2);
    }

    void a_refill_leaves_nothing_behind() {
        add_session(m_walzer, u"2026-07-09T18:00"_s, 30);
        add_session(m_polka, u"2026-07-08T18:00"_s, 30);
        add_session(m_polka, u"2026-07-08T17:00"_s, 30);
        MainWindow window(*m_store);
        window.diary_page()->_restart_period_preset(at(u"2026-07-09T20:00"_s));
        // Two days with three entries: a header at rows 0 and 2, entries at 1, 3 and 4.
        QCOMPARE(window.diary_table()->rowCount(), 5);

        // A new day at the top moves every row down by two.
        add_session(m_walzer, u"2026-07-10T07:00"_s, 15);
        window.refresh_diary();
        const QTableWidget* table = window.diary_table();
        // Three headers and four entries. Row 4 held an entry before and is now the header of 8
        // July, so its old items and button must be gone.
        QCOMPARE(table->rowCount(), 7);
        int headers = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            // The session lookup, the span and the button must agree on what a row is; a leftover
            // from the earlier fill would set them at odds.
            const bool header = window.diary_page()->_session_at(row) == std::nullopt;
            QCOMPARE(is_header_row(table, row), header);
            QCOMPARE(table->cellWidget(row, DiaryPage::ACTION_COLUMN) == nullptr, header);
            // The condition lets this loop run for headers only. The cells under their span must
            // hold no items.
            for (int column = 1; header && column < DiaryPage::COLUMN_COUNT; ++column) {
                QCOMPARE(table->item(row, column), nullptr);
            }
            headers += header ? 1 : 0;
        }
        QCOMPARE(headers, 3);
    }

    void deleting_from_the_row_menu_asks_first() {
        const qint64 id = add_session(m_walzer, u"2026-07-09T18:00"_s, 30);
        MainWindow window(*m_store);
        window.page_tabs()->setCurrentWidget(window.diary_page());
        // A field is preset only to a value that an entry has, so the single entry shows whatever
        // the date of the run.
        QCOMPARE(window.diary_table()->rowCount(), 2);
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);

        // A refusal must leave the entry in the database.
        script.answers = {false};
        window.delete_practice_session(id, u"Zillertaler Walzer"_s);
        QCOMPARE(m_store->list_practice_sessions().size(), 1);

        script.answers = {true};
        window.delete_practice_session(id, u"Zillertaler Walzer"_s);
        QVERIFY(m_store->list_practice_sessions().isEmpty());
        QCOMPARE(window.diary_table()->rowCount(), 0);

        // Both calls asked, the refused one included.
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.first().title, u"Tagebucheintrag löschen?"_s);
        QCOMPARE(script.shown.first().text,
                 u"Möchtest Du den Tagebucheintrag zu „Zillertaler Walzer“ wirklich löschen?"_s);
    }

    void a_long_diary_gets_clip_buttons_as_rows_come_into_view() {
        // One session a day: twice as many rows as entries, well above the eager limit.
        QDate day(2025, 1, 1);
        for (int i = 0; i < DiaryPage::EAGER_BUTTON_ROWS; ++i) {
            // Consecutive days give each entry a header of its own, hence two rows per entry.
            add_session(m_walzer, day.addDays(i).toString(Qt::ISODate) + u"T18:00"_s, 20);
        }
        MainWindow window(*m_store);
        // A day whose year, month and week hold no entry: the whole diary shows.
        window.diary_page()->_restart_period_preset(at(u"2030-12-20T09:00"_s));
        window.page_tabs()->setCurrentWidget(window.diary_page());
        window.show();
        // Which rows are in view is known only once the window is on screen with its real size.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget* table = window.diary_table();
        QCOMPARE(table->rowCount(), 2 * DiaryPage::EAGER_BUTTON_ROWS);

        const int last = table->rowCount() - 1;
        // The first entry is in view and has its button; the last one is far below and has none
        // yet.
        QVERIFY(table->cellWidget(1, DiaryPage::ACTION_COLUMN) != nullptr);
        QCOMPARE(table->cellWidget(last, DiaryPage::ACTION_COLUMN), nullptr);
        // Measured on a row with a button. Headers and rows still without one must be just as
        // high, or the table would shift as buttons are added while scrolling.
        const int height = table->rowHeight(1);
        QCOMPARE(table->rowHeight(0), height);

        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        // Checked straight after the scroll, with no event loop in between, so the buttons must be
        // made in direct response to the scroll bar.
        QVERIFY(table->cellWidget(last, DiaryPage::ACTION_COLUMN) != nullptr);
        // The row above the last is the header of the oldest day and gets no button even in view.
        QCOMPARE(table->cellWidget(last - 1, DiaryPage::ACTION_COLUMN), nullptr);
        QCOMPARE(table->rowHeight(last), height);
        // Nothing is cut off: the row holds its items and its clip button.
        QVERIFY(height >= static_cast<const QAbstractItemView*>(table)->sizeHintForRow(last));
    }

    // The attachments window opened from a diary row changes what the row's clip button counts;
    // the diary in view shows the new count as soon as the window closes.
    void clip_buttons_follow_the_attachments_window() {
        add_session(m_walzer, u"2026-07-09T18:00"_s, 30);
        MainWindow window(*m_store);
        window.resize(1400, 820);
        window.page_tabs()->setCurrentWidget(window.diary_page());
        window.diary_page()->_restart_period_preset(at(u"2026-07-09T20:00"_s));
        const auto clip_text = [&window] {
            // The cell is looked up anew on each call, since a refill may replace the button. The
            // text for a missing button differs from the empty text of a button that counts
            // nothing.
            QWidget* cell = window.diary_table()->cellWidget(1, DiaryPage::ACTION_COLUMN);
            auto* button = cell != nullptr ? cell->findChild<QPushButton*>() : nullptr;
            return button != nullptr ? button->text() : u"(kein Knopf)"_s;
        };
        QCOMPARE(clip_text(), QString());

        const QString file = m_folder->file(u"griff.png"_s);
        QFile picture(file);
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("kein echtes Bild");
        picture.close();
        bool attached = false;
        // The window is modal and `open_attachments()` returns only after it closes, so the timer
        // is set beforehand and fires inside the window's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<AttachmentDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                attached = dialog->section()->attach_file(file);
                // Closes the window even if attaching failed; otherwise the test would hang here.
                dialog->accept();
            }
        });
        window.open_attachments(m_walzer);
        // Also fails if the expected window never came up, as the flag then stays false.
        QVERIFY(attached);
        QCOMPARE(clip_text(), u"1"_s);
    }

    // Two pieces may each have a "Trio": the diary names a part with its piece.
    void parts_are_named_with_their_piece() {
        // A part is a song with a parent; the diary puts the parent's title in front of its own.
        const qint64 trio = m_store->add_song({.title = u"Trio"_s, .parent_id = m_walzer});
        add_session(trio, u"2026-07-10T10:00"_s, 20);
        MainWindow window(*m_store);
        window.diary_page()->_restart_period_preset(at(u"2026-07-10T12:00"_s));
        QCOMPARE(window.diary_table()->item(1, DiaryPage::SONG_COLUMN)->text(),
                 u"Zillertaler Walzer – Trio"_s);
    }

    // The clock's time goes only with a saved entry; a cancelled form leaves it on the clock.
    void the_practice_clock_is_reset_only_by_a_saved_entry_data() {
        QTest::addColumn<bool>("save");
        QTest::addRow("cancelled") << false;
        QTest::addRow("saved") << true;
    }
    void the_practice_clock_is_reset_only_by_a_saved_entry() {
        QFETCH(bool, save);
        MainWindow window(*m_store);
        PracticeTimerCard* clock = window.practice_page()->timer_card();
        clock->toggle();
        // Just over a second, so that at least one full second is on the clock and zero can only
        // mean a reset.
        QTest::qWait(1100);
        clock->refresh_display();
        bool answered = false;
        // The form opens modally from the click below, so its answer has to be scheduled first.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PracticeDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            answered = true;
            if (save) {
                // The form was opened from the clock, not from a piece, so one is chosen before
                // saving.
                dialog->_select_song(m_walzer);
                dialog->save();
            } else {
                dialog->reject();
            }
        });
        clock->finish_button()->click();
        QVERIFY(answered);
        // The clock stands still either way; only the time on it depends on the answer.
        QVERIFY(!clock->is_running());
        QCOMPARE(m_store->list_practice_sessions().size(), save ? 1 : 0);
        // Both sides are truth values: the time is zero exactly when the entry was saved, and the
        // display must agree.
        QCOMPARE(clock->elapsed_seconds() == 0, save);
        QCOMPARE(clock->display()->text() == u"00:00"_s, save);
    }
};

QTEST_MAIN(TestDiaryPage)
#include "test_diary_page.moc"
