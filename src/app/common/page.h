// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QString>
#include <QWidget>

namespace taktstube {

// The object name of the hint a page shows where its records would stand while the collection
// is empty; the style sheet sets it apart from the other hints.
inline const QString EMPTY_HINT_NAME = QStringLiteral("emptyHint");

// One page of the main window. It is built when first needed, knows which changes make what it
// shows untrue, and fills itself from fresh records of the store.
class Page : public QWidget {
    Q_OBJECT

public:
    // `title` names the page in warnings; `tab_text` is the tab's text, with "&&" for "&".
    Page(QString title, QString tab_text, QString icon_name, Changes watched,
         QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& tab_text() const { return m_tab_text; }
    const QString& icon_name() const { return m_icon_name; }

    // Builds the page's widgets on the first call.
    void ensure_built();
    bool is_built() const { return m_built; }

    // Whether the page shows what the store holds now; false until it was first filled.
    bool is_stale() const { return m_stale; }
    // True when `what` makes the page stale; the page then refills at its next refresh.
    bool note(Changes what);
    void mark_stale() { m_stale = true; }

    // Builds if needed and fills from the store. A page that cannot be read keeps what it showed
    // and a warning titled with the page says why; the refresh then gives false.
    bool refresh();
    // The same without the warning: a failure throws what the store throws.
    void fill_or_throw();
    // The palette changed; a built page takes it where a refill would not.
    virtual void theme_changed() {}
    // Where Ctrl+F leads on this page; absent on a page without one.
    virtual QWidget* search_field() { return nullptr; }

protected:
    virtual void build() = 0;
    // For build(): `content` fills the page and scrolls when the window is too low for it.
    void set_scrolling_content(QWidget* content);
    // Reads everything it needs before it changes a widget, and throws what the store throws.
    virtual void fill() = 0;

private:
    QString m_title;
    QString m_tab_text;
    QString m_icon_name;
    Changes m_watched;
    bool m_built = false;
    bool m_stale = true;
};

} // namespace taktstube
