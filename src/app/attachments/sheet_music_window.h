// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/attachments/sheet_layout.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QPushButton;

namespace taktstube {

class SongRepository;

namespace sheets {
class Pages;
struct SheetFile;
} // namespace sheets

class SheetView;

// The "Noten" window: a PDF, or every picture of a piece as one row of pages, turned by the keys
// a page-turning pedal sends. It blocks nothing, so the metronome and the practice clock go on
// while it is open, and it keeps its place, its size, its way of turning and the last page of
// each attachment.
class SheetMusicWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QString HALF_PAGES_TEXT = QStringLiteral("Halbe Seiten");
    static inline const QString FIT_WIDTH_TEXT = QStringLiteral("Ganze Breite");
    static inline const QString NIGHT_VIEW_TEXT = QStringLiteral("Nachtansicht");
    static inline const QString FULL_SCREEN_TEXT = QStringLiteral("Vollbild");

    // A PDF: `files` holds it alone. Pictures: each a page; the window begins at `start`'s page,
    // or where it was left last time.
    SheetMusicWindow(const QString& title, const QList<sheets::SheetFile>& files, bool pdf,
                     std::optional<qint64> start = std::nullopt);
    ~SheetMusicWindow() override;

    // Opens the piece's sheet music: `attachment_id` when given (a PDF, or a picture among the
    // piece's pictures), else its first PDF, else its pictures. A window already showing the
    // same comes to the front instead. Throws what the store throws; nullptr when the piece has
    // no sheet music.
    static SheetMusicWindow* open(const SongRepository& repository, qint64 song_id,
                                  std::optional<qint64> attachment_id = std::nullopt);

    // What the window shows in place of pages when the file cannot be shown; empty otherwise.
    QString error_text() const;
    int page_count() const;
    int stop_index() const { return m_stop; }
    const QList<sheets::Stop>& stops() const { return m_stops; }
    QString caption() const;
    sheets::Turn turn() const { return m_turn; }
    sheets::Fit fit() const { return m_fit; }
    bool night_view() const;
    // Renders the pages the next turns will need, now rather than when the window is idle.
    void prepare_ahead();

    void turn_forward();
    void turn_back();
    void go_to_stop(int stop);
    void set_turn(sheets::Turn turn);
    void set_fit(sheets::Fit fit);
    void set_night_view(bool on);
    void toggle_full_screen();

    QWidget* view() const;
    QAbstractButton* half_pages_button() const;
    QAbstractButton* night_view_button() const;

    // The same source, for bringing an open window forward instead of opening a second one.
    QString source_key() const { return m_source_key; }
    // The page a picture begins, or absent when it is not among the pages.
    std::optional<int> page_of(qint64 attachment_id) const;

    // The windows open now.
    static QList<SheetMusicWindow*> open_windows();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SheetView;

    struct RenderKey {
        int page;
        QSize size;
        bool night;
        friend bool operator==(const RenderKey&, const RenderKey&) = default;
        friend size_t qHash(const RenderKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.page, key.size.width(), key.size.height(), key.night);
        }
    };

    // Turns for a key pressed in the window or, with `on_control`, on one of its controls;
    // whether the key was taken.
    bool _answer_key(const QKeyEvent& event, bool on_control);
    void _relayout();
    void _show_stop(int stop);
    void _remember_page();
    void _schedule_ahead();
    void _render_one_ahead();
    // The page at this size, drawn now if it is not drawn yet.
    QImage _page_image(const sheets::Piece& piece);
    QList<RenderKey> _keys_of(int stop) const;
    void _forget_distant_pages();
    QSize _device_size(const QSize& size) const;
    bool _night_view_allowed() const;

    const bool m_pdf;
    std::unique_ptr<sheets::Pages> m_pages;
    QString m_error;
    QString m_source_key;
    QString m_remember_key;
    SheetView* m_view = nullptr;
    QCheckBox* m_half_box = nullptr;
    QCheckBox* m_width_box = nullptr;
    QCheckBox* m_night_box = nullptr;
    QPushButton* m_full_screen_button = nullptr;
    sheets::Turn m_turn = sheets::Turn::Whole;
    sheets::Fit m_fit = sheets::Fit::Height;
    bool m_night = false;
    QList<sheets::Stop> m_stops;
    int m_stop = 0;
    // The first page of the stop in view: the place kept across changes of layout.
    int m_page = 0;
    QHash<RenderKey, QImage> m_rendered;
    bool m_ahead_scheduled = false;
};

} // namespace taktstube
