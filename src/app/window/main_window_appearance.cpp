// The "Ansicht" menu: switching the colour appearance and the stale-highlight threshold.

#include "app/settings.h"
#include "app/startup.h"
#include "app/window/main_window.h"
#include "app/practice/metronome_widget.h"
#include "app/progress/progress_page.h"
#include "app/window/stale_after_dialog.h"
#include "app/common/table_pages.h"
#include "look/charts.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QTabWidget>
#include <QTableWidget>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

void MainWindow::use_appearance(const QString& palette_name) {
    const theme::Palette& palette = theme::use_palette(palette_name);
    m_settings.setValue(app::APPEARANCE_SETTING, palette.name);
    m_settings.sync();
    app::apply_theme_to_application();
    // A window built without the application's stylesheet carries a copy of its own.
    if (!styleSheet().isEmpty()) {
        setStyleSheet(theme::stylesheet());
    }
    refresh_theme();
    for (QAction* action : m_appearance_group->actions()) {
        action->setChecked(action->data().toString() == palette.name);
    }
}

void MainWindow::refresh_theme() {
    m_title_header->refresh_theme();
    m_wood_panel->refresh_theme();
    table_pages::_set_readable_selection_colors(m_library_table);
    table_pages::_set_readable_selection_colors(m_diary_table);
    if (auto* metronome = qobject_cast<MetronomeWidget*>(m_metronome_card)) {
        metronome->beat_indicator()->update();
    }
    if (m_progress != nullptr && m_progress->weekly_chart != nullptr) {
        m_progress->weekly_chart->update();
    }
    // The tab icons and the suggestion rows hold colours of their own; made anew, nothing keeps
    // the old palette's colours until the next start or refresh.
    const QHash<QWidget*, QString> tab_icons = {{m_library_page, u"note"_s},
                                                {m_practice_page, u"metronome"_s},
                                                {m_diary_page, u"book"_s},
                                                {m_progress_page, u"chart"_s}};
    for (int index = 0; index < m_tabs->count(); ++index) {
        const QString icon = tab_icons.value(m_tabs->widget(index));
        if (!icon.isEmpty()) {
            m_tabs->setTabIcon(index, tab_icon(icon));
        }
    }
    // A page that cannot be read gives one warning and keeps its state.
    _refresh_pages({m_library_page, m_diary_page, m_practice_page});

    update();
}

void MainWindow::ask_for_stale_after() {
    StaleAfterDialog dialog(stale_after(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_settings.setValue(app::STALE_AFTER_SETTING, dialog.chosen_days());
    m_settings.sync();
    // The suggestions mark the same pieces as left lying, so they follow.
    _refresh_pages({m_library_page, m_practice_page});
}

} // namespace taktstube
