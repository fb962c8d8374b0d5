// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/page.h"

#include "app/common/store_errors.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString REFRESH_FAILED =
    u"Die Seite ließ sich nicht neu laden und zeigt noch den vorigen Stand.\n\n%1"_s;

} // namespace

Page::Page(QString title, QString tab_text, QString icon_name, Changes watched, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_tab_text(std::move(tab_text))
    , m_icon_name(std::move(icon_name))
    , m_watched(watched) {
    // A click on the page's background takes the focus from a field, so that the page's own
    // keys work again; Tab passes over the page itself.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(m_title);
}

void Page::ensure_built() {
    if (!m_built) {
        m_built = true;
        build();
    }
}

bool Page::note(Changes what) {
    if (what & m_watched) {
        m_stale = true;
    }
    return m_stale;
}

void Page::fill_or_throw() {
    ensure_built();
    fill();
    m_stale = false;
}

bool Page::refresh() {
    ensure_built();
    const bool filled = store_errors::warn_on_failure(
        this, m_title, [this] { fill(); }, REFRESH_FAILED);
    if (filled) {
        m_stale = false;
    }
    return filled;
}

void Page::set_scrolling_content(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // A tab stop of its own, so that the page scrolls by keys; a screen reader names it.
    scroll->setAccessibleName(m_title);

    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(scroll);
}

} // namespace taktstube
