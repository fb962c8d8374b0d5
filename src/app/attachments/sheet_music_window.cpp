// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/sheet_music_window.h"

#include "app/attachments/open_players.h"
#include "app/attachments/sheet_pages.h"
#include "app/common/mnemonics.h"
#include "app/settings.h"
#include "core/media.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/window_geometry.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString WINDOW_TITLE = u"Noten – %1"_s;
const QString VIEW_NAME = u"Noten"_s;
const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString HALF_PAGES_TOOLTIP =
    u"Jedes Umblättern zeigt zuerst die obere Hälfte der nächsten Seite unter der unteren Hälfte "
    u"dieser – so bleibt die Zeile, die Du spielst, stehen"_s;
const QString FIT_WIDTH_TOOLTIP =
    u"Die Seite so breit wie das Fenster zeigen und bildschirmweise weiterblättern; sonst steht "
    u"die ganze Seite da, auf breiten Bildschirmen zwei nebeneinander"_s;
const QString NIGHT_VIEW_TOOLTIP = u"Weißes Papier dunkel, schwarze Noten hell"_s;
const QString FULL_SCREEN_TOOLTIP = u"Den ganzen Bildschirm nutzen (F11, zurück mit Esc)"_s;

// Used only when no stored geometry can be restored.
constexpr QSize DEFAULT_SIZE(900, 1000);
// Stops drawn in advance beyond the one in view; two cover a pedal pressed twice quickly.
constexpr int STOPS_AHEAD = 2;
constexpr int CAPTION_MARGIN = 12;

// The constructor adds each window and the destructor takes it out, so the list holds no pointer
// to a deleted window. The list does not own them.
QList<SheetMusicWindow*> g_open_windows;

bool is_forward_key(int key) {
    return key == Qt::Key_PageDown || key == Qt::Key_Space || key == Qt::Key_Right ||
           key == Qt::Key_Down;
}

bool is_back_key(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_Backspace || key == Qt::Key_Left ||
           key == Qt::Key_Up;
}

// Keys a focused button would otherwise take for moving the focus.
bool is_pedal_key(int key) {
    // Space, Backspace, F11 and Escape are missing here. Pressed on a focused button, they are
    // first offered to the button, and what it ignores goes up to the window's keyPressEvent.
    return key == Qt::Key_PageDown || key == Qt::Key_PageUp || key == Qt::Key_Home ||
           key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

// Names the file or the row of pictures a window shows, so that a second request finds it.
QString source_key_of(bool pdf, qint64 first_attachment) {
    // A row of pictures goes by its first picture, so asking for any picture of the row leads to
    // the same key, such as "pictures/12".
    return (pdf ? u"pdf/%1"_s : u"pictures/%1"_s).arg(first_attachment);
}

QCheckBox* toggle_box(const QString& text, const QString& tooltip, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    // Set before the constructor connects the toggled signal, so the starting state does not write
    // the settings again.
    box->setChecked(on);
    box->setToolTip(tooltip);
    return box;
}

} // namespace

// Draws the stop in view, a page's message in its place, and the page number in the corner.
class SheetView : public QWidget {
public:
    explicit SheetView(SheetMusicWindow* window) : QWidget(window), m_window(window) {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(VIEW_NAME);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(200, 200);
    }

protected:
    // Reads the window's state afresh at each painting. An error takes the whole area; without
    // stops only the background is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const theme::Palette& palette = theme::current();
        painter.fillRect(rect(), palette.WOOD_DEEP);
        if (!m_window->m_error.isEmpty()) {
            _draw_message(painter, rect().adjusted(40, 40, -40, -40), m_window->m_error,
                          palette.TEXT);
            return;
        }
        if (m_window->m_stops.isEmpty()) {
            return;
        }
        const sheets::Stop& stop = m_window->m_stops[m_window->m_stop];
        for (const sheets::Piece& piece : stop.pieces) {
            // A page already known to be broken is not rendered again at every repaint.
            const QImage image = m_window->m_pages->page_error(piece.page).isEmpty()
                                     ? m_window->_page_image(piece)
                                     : QImage();
            if (image.isNull()) {
                // Drawing may have found the page broken just now.
                painter.fillRect(piece.target, Qt::white);
                _draw_message(painter, piece.target.toRect().adjusted(24, 24, -24, -24),
                              m_window->m_pages->page_error(piece.page), Qt::black);
                continue;
            }
            // Pieces are measured in logical pixels, the image in device pixels. At a ratio of 2,
            // a source starting at 500 and 500 high is read from 1000 on and 1000 high.
            const double scale = image.devicePixelRatio();
            const QRectF source(piece.source.topLeft() * scale, piece.source.size() * scale);
            painter.drawImage(piece.target, image, source);
        }
        // Half pages: a rule where this page's foot meets the next page's head.
        if (stop.pieces.size() == 2 &&
            stop.pieces[1].target.top() >= stop.pieces[0].target.bottom() - 1) {
            // Two pages side by side also make two pieces, but the second one's top then lies far
            // above the first one's foot. The line spans both pages, even when one is narrower.
            const QRectF both = stop.pieces[0].target.united(stop.pieces[1].target);
            painter.setPen(QPen(palette.BRASS, 2));
            painter.drawLine(QPointF(both.left(), stop.pieces[1].target.top()),
                             QPointF(both.right(), stop.pieces[1].target.top()));
        }
        _draw_caption(painter, palette);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // A key that gets no answer goes to QWidget, which ignores it, so it travels on to the
        // parent window.
        if (!m_window->_answer_key(*event, false)) {
            QWidget::keyPressEvent(event);
        }
    }

private:
    static void _draw_message(QPainter& painter, const QRect& area, const QString& text,
                              const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    }

    void _draw_caption(QPainter& painter, const theme::Palette& palette) {
        const QString text = m_window->caption();
        const QFontMetrics metrics(font());
        // The text is centred in the box, so this leaves 10 pixels at each side and 5 above and
        // below.
        const QSize box = metrics.size(0, text) + QSize(20, 10);
        const QRect area(width() - box.width() - CAPTION_MARGIN,
                         height() - box.height() - CAPTION_MARGIN, box.width(), box.height());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(area, 6, 6);
        painter.fillPath(outline, palette.PANEL);
        painter.setPen(palette.TEXT);
        painter.drawText(area, Qt::AlignCenter, text);
    }

    SheetMusicWindow* m_window;
};

// Opens the pages and reads the stored choices before building the controls, which show those
// choices. The stops are laid out later, from resizeEvent, once the view has a size; until then
// m_page carries the place to start from.
SheetMusicWindow::SheetMusicWindow(const QString& title, const QList<sheets::SheetFile>& files,
                                   bool pdf, std::optional<qint64> start)
    : QWidget(nullptr)
    , m_pdf(pdf) {
    g_open_windows.append(this);
    // The window belongs to nobody: closing it deletes it, and the destructor then removes it from
    // the list.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WINDOW_TITLE.arg(title));
    const qint64 first_id = files.isEmpty() ? 0 : files.front().attachment_id;
    m_source_key = source_key_of(pdf, first_id);
    m_remember_key = (pdf ? app::SHEETS_PAGE_SETTING : app::SHEETS_PICTURE_SETTING).arg(first_id);

    sheets::OpenedPages opened = pdf ? (files.isEmpty() ? sheets::OpenedPages{}
                                                         : sheets::open_pdf(files.front()))
                                     : sheets::open_pictures(files);
    // Without pages there is nothing to turn: the buttons below are disabled, and _relayout
    // returns at once, so no stops come about.
    m_pages = std::move(opened.pages);
    m_error = opened.error;

    const QSettings settings;
    m_turn = settings.value(app::SHEETS_HALF_PAGES_SETTING).toBool() ? sheets::Turn::Half
                                                                     : sheets::Turn::Whole;
    m_fit = settings.value(app::SHEETS_FIT_WIDTH_SETTING).toBool() ? sheets::Fit::Width
                                                                  : sheets::Fit::Height;
    m_night = settings.value(app::SHEETS_NIGHT_VIEW_SETTING).toBool();
    if (m_pages) {
        if (pdf) {
            // The file may have become shorter since: a stored page 9 in a file of six pages
            // becomes 5, the last one.
            m_page = std::clamp(app::stored_int(settings, m_remember_key, 0), 0,
                                m_pages->count() - 1);
        } else {
            // Pictures are remembered by attachment and not by number, so the place holds when
            // pictures between the first and this one come or go. A picture asked for goes before
            // the remembered one, and one no longer there leads to page 0.
            const qint64 kept =
                start.value_or(settings.value(m_remember_key).toLongLong());
            m_page = page_of(kept).value_or(0);
        }
    }

    m_view = new SheetView(this);
    m_half_box = toggle_box(mnemonics::with_mnemonic(HALF_PAGES_TEXT, u'H'), HALF_PAGES_TOOLTIP,
                            m_turn == sheets::Turn::Half, this);
    m_width_box = toggle_box(mnemonics::with_mnemonic(FIT_WIDTH_TEXT, u'B'), FIT_WIDTH_TOOLTIP,
                             m_fit == sheets::Fit::Width, this);
    m_night_box = toggle_box(mnemonics::with_mnemonic(NIGHT_VIEW_TEXT, u'N'), NIGHT_VIEW_TOOLTIP,
                             m_night, this);
    m_night_box->setVisible(_night_view_allowed());
    m_full_screen_button = new QPushButton(mnemonics::with_mnemonic(FULL_SCREEN_TEXT, u'V'), this);
    m_full_screen_button->setObjectName(SECONDARY_BUTTON);
    m_full_screen_button->setCheckable(true);
    m_full_screen_button->setToolTip(FULL_SCREEN_TOOLTIP);

    // set_turn sets the box as well, but setChecked sends no signal when nothing changes, so the
    // two do not call each other endlessly. The same holds for the other two boxes.
    connect(m_half_box, &QCheckBox::toggled, this, [this](bool on) {
        set_turn(on ? sheets::Turn::Half : sheets::Turn::Whole);
    });
    connect(m_width_box, &QCheckBox::toggled, this, [this](bool on) {
        set_fit(on ? sheets::Fit::Width : sheets::Fit::Height);
    });
    connect(m_night_box, &QCheckBox::toggled, this, &SheetMusicWindow::set_night_view);
    // Connected to clicked and not to toggled, because toggle_full_screen sets the button's state
    // itself and would otherwise be called again by its own change.
    connect(m_full_screen_button, &QPushButton::clicked, this,
            &SheetMusicWindow::toggle_full_screen);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(12, 8, 12, 8);
    controls->setSpacing(20);
    const QList<QAbstractButton*> buttons{m_half_box, m_width_box, m_night_box,
                                          m_full_screen_button};
    for (QAbstractButton* button : buttons) {
        if (button == m_full_screen_button) {
            controls->addStretch(1);
        }
        controls->addWidget(button);
        // Lets eventFilter see the keys before the button does; otherwise the arrow keys would
        // move the focus from one button to the next.
        button->installEventFilter(this);
        button->setEnabled(m_pages != nullptr);
        // After a click the pages take the keys again, so that the pedal turns them.
        connect(button, &QAbstractButton::clicked, m_view, [this] { m_view->setFocus(); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);

    // The metronome and the clock answer their keys here too.
    addActions(attachments::shared_window_keys());

    // Fails on the first start, when nothing is stored yet.
    if (!restoreGeometry(settings.value(app::SHEETS_GEOMETRY_SETTING).toByteArray())) {
        resize(DEFAULT_SIZE);
        fit_on_screen(this);
    }
    m_view->setFocus();
}

SheetMusicWindow::~SheetMusicWindow() {
    g_open_windows.removeAll(this);
}

// Shows a PDF or the song's whole row of pictures, in a window already open for it if there is
// one. Returns null when the song is unknown or has nothing to show. The window deletes itself on
// closing, so the pointer is good only until then.
SheetMusicWindow* SheetMusicWindow::open(const SongRepository& repository, qint64 song_id,
                                         std::optional<qint64> attachment_id) {
    const std::optional<Song> song = repository.song(song_id);
    if (!song) {
        return nullptr;
    }
    const QList<Attachment> attachments = repository.list_attachments(song_id);
    const auto is_picture = [](const Attachment& attachment) {
        return media::kind_for(attachment.filename) == media::MediaKind::IMAGE;
    };
    const auto file_of = [&repository](const Attachment& attachment) {
        sheets::SheetFile file{.attachment_id = attachment.id,
                               .name = attachment.caption.isEmpty() ? attachment.filename
                                                                    : attachment.caption};
        // Only an attachment without a source path has its content fetched from the repository;
        // the others are passed on by path.
        if (attachment.source_path.isEmpty()) {
            file.content = repository.attachment_content(attachment.id);
        } else {
            file.path = attachment.source_path;
        }
        return file;
    };

    std::optional<Attachment> pdf;
    bool pictures = false;
    for (const Attachment& attachment : attachments) {
        // With an attachment given, only that one counts; without, the first PDF in the list does.
        // An attachment that is neither PDF nor picture leaves both results unset, and open
        // returns null.
        if (attachment_id ? attachment.id == *attachment_id : media::is_pdf(attachment.filename)) {
            if (media::is_pdf(attachment.filename)) {
                pdf = attachment;
            } else {
                pictures = is_picture(attachment);
            }
            break;
        }
    }
    // Pictures are the second choice, taken only when no attachment was named and the song has no
    // PDF.
    if (!pdf && !attachment_id) {
        pictures = std::any_of(attachments.begin(), attachments.end(), is_picture);
    }
    if (!pdf && !pictures) {
        return nullptr;
    }

    QList<sheets::SheetFile> files;
    QString title = song->title;
    if (pdf) {
        files.append(file_of(*pdf));
        title = files.front().name;
    } else {
        // Even when one picture was asked for, all of them are gathered in list order; the one
        // asked for only decides the page to start on.
        for (const Attachment& attachment : attachments) {
            if (is_picture(attachment)) {
                files.append(file_of(attachment));
            }
        }
    }
    // The list has an entry here: either the PDF was added, or at least one attachment is known to
    // be a picture.
    const QString key = source_key_of(pdf.has_value(), files.front().attachment_id);
    for (SheetMusicWindow* window : g_open_windows) {
        if (window->source_key() == key) {
            // Without a named attachment the open window stays on the page it shows.
            if (attachment_id) {
                if (const std::optional<int> page = window->page_of(*attachment_id)) {
                    window->go_to_stop(sheets::stop_showing(window->stops(), *page));
                }
            }
            window->showNormal();
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    // A PDF gets no starting attachment, as it opens at its remembered page number.
    auto* window = new SheetMusicWindow(title, files, pdf.has_value(),
                                        pdf ? std::nullopt : attachment_id);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<SheetMusicWindow*> SheetMusicWindow::open_windows() {
    return g_open_windows;
}

QString SheetMusicWindow::error_text() const {
    return m_error;
}

int SheetMusicWindow::page_count() const {
    return m_pages ? m_pages->count() : 0;
}

QString SheetMusicWindow::caption() const {
    if (m_stops.isEmpty()) {
        return {};
    }
    return sheets::page_caption(m_stops[m_stop], page_count());
}

// The wish and the theme are kept apart: under another theme m_night stays as it was, and the
// night view comes back with the theme that allows it.
bool SheetMusicWindow::night_view() const {
    return m_night && _night_view_allowed();
}

std::optional<int> SheetMusicWindow::page_of(qint64 attachment_id) const {
    for (int page = 0; page < page_count(); ++page) {
        if (m_pages->attachment_of(page) == attachment_id) {
            return page;
        }
    }
    return std::nullopt;
}

void SheetMusicWindow::turn_forward() {
    go_to_stop(m_stop + 1);
}

void SheetMusicWindow::turn_back() {
    go_to_stop(m_stop - 1);
}

// Takes any number and holds it within the list, so turning on from the last stop or back from the
// first stays there and does not wrap round.
void SheetMusicWindow::go_to_stop(int stop) {
    if (m_stops.isEmpty()) {
        return;
    }
    _show_stop(std::clamp<int>(stop, 0, m_stops.size() - 1));
}

void SheetMusicWindow::set_turn(sheets::Turn turn) {
    // Stored at once and used as the starting choice of windows opened later; those already open
    // keep their own. _relayout then finds the current page among the new stops.
    m_turn = turn;
    m_half_box->setChecked(turn == sheets::Turn::Half);
    QSettings().setValue(app::SHEETS_HALF_PAGES_SETTING, turn == sheets::Turn::Half);
    _relayout();
}

void SheetMusicWindow::set_fit(sheets::Fit fit) {
    m_fit = fit;
    m_width_box->setChecked(fit == sheets::Fit::Width);
    QSettings().setValue(app::SHEETS_FIT_WIDTH_SETTING, fit == sheets::Fit::Width);
    _relayout();
}

void SheetMusicWindow::set_night_view(bool on) {
    m_night = on;
    m_night_box->setChecked(on);
    QSettings().setValue(app::SHEETS_NIGHT_VIEW_SETTING, on);
    // The night flag is part of each key, so the images drawn so far would no longer be found and
    // only take up memory. Sizes stay the same, so no new layout is needed.
    m_rendered.clear();
    m_view->update();
    _schedule_ahead();
}

void SheetMusicWindow::toggle_full_screen() {
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
    // A click has already flipped the button, F11 and Esc have not; reading the window's real
    // state makes it right for all of them.
    m_full_screen_button->setChecked(isFullScreen());
}

QWidget* SheetMusicWindow::view() const {
    return m_view;
}

QAbstractButton* SheetMusicWindow::half_pages_button() const {
    return m_half_box;
}

QAbstractButton* SheetMusicWindow::night_view_button() const {
    return m_night_box;
}

void SheetMusicWindow::keyPressEvent(QKeyEvent* event) {
    if (!_answer_key(*event, false)) {
        QWidget::keyPressEvent(event);
    }
}

bool SheetMusicWindow::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the key from the button. Everything else, Space included, goes on to it
    // as usual.
    if (event->type() == QEvent::KeyPress && _answer_key(*static_cast<QKeyEvent*>(event), true)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool SheetMusicWindow::_answer_key(const QKeyEvent& event, bool on_control) {
    const int key = event.key();
    // Keys of the number pad carry their own modifier and still count as plain. With Shift, Ctrl
    // or Alt held, the key is left to others.
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A focused control keeps Space for itself; the pedal's keys always turn.
    if (!plain || (on_control && !is_pedal_key(key))) {
        return false;
    }
    if (is_forward_key(key)) {
        turn_forward();
    } else if (is_back_key(key)) {
        turn_back();
    } else if (key == Qt::Key_Home) {
        go_to_stop(0);
    } else if (key == Qt::Key_End) {
        // Without stops this passes -1, which go_to_stop never uses, since it returns first on an
        // empty list.
        go_to_stop(int(m_stops.size()) - 1);
    } else if (key == Qt::Key_F11) {
        toggle_full_screen();
    } else if (key == Qt::Key_Escape && isFullScreen()) {
        toggle_full_screen();
    } else {
        return false;
    }
    return true;
}

void SheetMusicWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

void SheetMusicWindow::closeEvent(QCloseEvent* event) {
    // One setting serves all sheet windows, so the window closed last decides where the next one
    // opens.
    QSettings().setValue(app::SHEETS_GEOMETRY_SETTING, saveGeometry());
    QWidget::closeEvent(event);
}

void SheetMusicWindow::_relayout() {
    // A resize may arrive before the constructor has made the view.
    if (!m_pages || m_view == nullptr) {
        return;
    }
    QList<QSizeF> shapes;
    for (int page = 0; page < m_pages->count(); ++page) {
        shapes.append(m_pages->shape(page));
    }
    m_stops = sheets::layout_stops(shapes, m_view->size(), m_turn, m_fit);
    // Goes by the page, since stop numbers mean something else in the new layout. A split stop 2|3
    // has page 2 as m_page and so returns to page 2 standing whole; a page scrolled halfway down
    // returns to its top.
    _show_stop(sheets::stop_showing(m_stops, m_page));
}

// Expects an index within m_stops; go_to_stop clamps it and stop_showing supplies a valid one.
// m_stop and m_page must be set first, because remembering, forgetting and the caption all read
// them.
void SheetMusicWindow::_show_stop(int stop) {
    if (m_stops.isEmpty()) {
        return;
    }
    m_stop = stop;
    m_page = m_stops[stop].first_page;
    _remember_page();
    _forget_distant_pages();
    m_view->setAccessibleDescription(caption());
    // A screen reader is told of the new page only while the view has the focus, so a window in
    // the background does not speak up.
    if (m_view->hasFocus()) {
        QAccessibleEvent changed(m_view, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    m_view->update();
    _schedule_ahead();
}

void SheetMusicWindow::_remember_page() {
    QSettings settings;
    // Must match what the constructor reads back: a page number for a PDF, an attachment for
    // pictures.
    if (m_pdf) {
        settings.setValue(m_remember_key, m_page);
    } else {
        settings.setValue(m_remember_key, m_pages->attachment_of(m_page));
    }
}

QList<SheetMusicWindow::RenderKey> SheetMusicWindow::_keys_of(int stop) const {
    QList<RenderKey> keys;
    // Stops before the first or after the last yield no keys, so _forget_distant_pages may ask
    // beyond both ends.
    if (stop < 0 || stop >= m_stops.size()) {
        return keys;
    }
    for (const sheets::Piece& piece : m_stops[stop].pieces) {
        // Must be built just like the key in _page_image, or images still needed would be thrown
        // away and drawn again.
        keys.append(RenderKey{piece.page, _device_size(piece.page_size), night_view()});
    }
    return keys;
}

// Keeps one stop back and STOPS_AHEAD forward, at stop 5 the images of stops 4 to 7, so memory
// does not grow with the length of the piece. Images in a former size or look match no wanted key
// and go too.
void SheetMusicWindow::_forget_distant_pages() {
    QList<RenderKey> wanted;
    for (int stop = m_stop - 1; stop <= m_stop + STOPS_AHEAD; ++stop) {
        wanted += _keys_of(stop);
    }
    for (auto it = m_rendered.begin(); it != m_rendered.end();) {
        // erase already returns the following entry, which is why the loop itself does not step
        // on.
        it = wanted.contains(it.key()) ? std::next(it) : m_rendered.erase(it);
    }
}

void SheetMusicWindow::_schedule_ahead() {
    // At most one timer is pending, however quickly the pages are turned; when it fires, it works
    // from the stop then in view.
    if (m_ahead_scheduled) {
        return;
    }
    m_ahead_scheduled = true;
    // One page per turn of the event loop, so that a key pressed meanwhile is not kept waiting.
    QTimer::singleShot(0, this, &SheetMusicWindow::_render_one_ahead);
}

void SheetMusicWindow::_render_one_ahead() {
    // Cleared first, or the _schedule_ahead call below would do nothing and the chain would end
    // after one image.
    m_ahead_scheduled = false;
    for (int stop = m_stop; stop <= m_stop + STOPS_AHEAD; ++stop) {
        if (stop >= m_stops.size()) {
            break;
        }
        for (const sheets::Piece& piece : m_stops[stop].pieces) {
            const RenderKey key{piece.page, _device_size(piece.page_size), night_view()};
            // Broken pages are passed over: they never get an image, so they would be tried again
            // without end. The chain stops once every other page in range is drawn.
            if (!m_rendered.contains(key) && m_pages->page_error(piece.page).isEmpty()) {
                _page_image(piece);
                _schedule_ahead();
                return;
            }
        }
    }
}

// Draws the same range as _render_one_ahead, but in one go, and returns only when it is done.
void SheetMusicWindow::prepare_ahead() {
    for (int stop = m_stop; stop <= m_stop + STOPS_AHEAD && stop < m_stops.size(); ++stop) {
        for (const sheets::Piece& piece : m_stops[stop].pieces) {
            if (m_pages->page_error(piece.page).isEmpty()) {
                _page_image(piece);
            }
        }
    }
}

// Painting and drawing ahead both come through here, so an image made in advance is the very one
// painted later. The piece's source plays no part: the whole page is kept, and both halves of it
// use one image.
QImage SheetMusicWindow::_page_image(const sheets::Piece& piece) {
    const RenderKey key{piece.page, _device_size(piece.page_size), night_view()};
    if (const auto found = m_rendered.constFind(key); found != m_rendered.cend()) {
        return *found;
    }
    QImage image = m_pages->render(piece.page, key.size);
    // A failure is not kept, so another call would try again; the callers therefore ask page_error
    // first.
    if (image.isNull()) {
        return image;
    }
    if (key.night) {
        const theme::Palette& palette = theme::current();
        image = sheets::night_view(image, palette.WOOD_DEEP, palette.TEXT);
    }
    // Set last, on the image that is kept, as the night view may have replaced the rendered one.
    // SheetView reads the ratio back to find its part of the page.
    image.setDevicePixelRatio(devicePixelRatioF());
    m_rendered.insert(key, image);
    return image;
}

QSize SheetMusicWindow::_device_size(const QSize& size) const {
    const double ratio = devicePixelRatioF();
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
}

// Asks for the current theme at each call and goes by its name; only this one theme offers the
// night view.
bool SheetMusicWindow::_night_view_allowed() const {
    return theme::current().name == theme::NACHTBLAU.name;
}

} // namespace taktstube
