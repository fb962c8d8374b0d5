// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/sheet_pages.h"

#include "core/media.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::sheets {

namespace {

// Turns a PDF or a list of pictures into a Pages object that draws single pages on demand.
// open_pdf and open_pictures are the ways in, and each hands back either pages or a message for
// the user. A PDF is loaded once and kept open, while a picture is only measured at first and
// decoded anew from its source at each render. A picture that fails keeps its place in the row and
// carries its own message. night_view works on an image already drawn and needs neither kind of
// page.
const QString BROKEN_PDF = u"„%1“ ist beschädigt oder keine lesbare PDF-Datei."_s;
const QString LOCKED_PDF =
    u"„%1“ ist mit einem Kennwort geschützt und lässt sich hier nicht zeigen. Im Fenster "
    u"„Anhänge“ öffnet „Mit Standardprogramm öffnen“ sie im PDF-Programm des Rechners."_s;
const QString NO_PAGES = u"„%1“ enthält keine Seiten."_s;
const QString FILE_GONE = u"„%1“ liegt nicht mehr unter:\n%2"_s;
const QString NOT_A_PICTURE = u"„%1“ lässt sich nicht als Bild lesen."_s;
const QString TOO_LARGE = u"„%1“ ist mit %2 × %3 Bildpunkten zu groß zum Anzeigen."_s;

// The shape of a page that only carries a message: upright A4.
const QSizeF MESSAGE_PAGE(210, 297);

class PdfPages final : public Pages {
public:
    explicit PdfPages(qint64 attachment_id) : m_attachment_id(attachment_id) {}

    // The document, or why there is none.
    QString load(const SheetFile& file) {
        QPdfDocument::Error error = QPdfDocument::Error::Unknown;
        if (file.path) {
            // Checked before loading so that a moved file is reported with its path. The
            // FileNotFound case below still catches one that vanishes between this check and the
            // load.
            if (!QFileInfo(*file.path).isFile()) {
                return FILE_GONE.arg(file.name, *file.path);
            }
            error = m_document.load(*file.path);
        } else {
            const QByteArray content = file.content.value_or(QByteArray());
            // Stored bytes must begin with the marker at offset zero. Absent content is treated as
            // empty bytes and takes the same check.
            if (!content.startsWith(media::PDF_MAGIC)) {
                return BROKEN_PDF.arg(file.name);
            }
            m_buffer.setData(content);
            m_buffer.open(QIODevice::ReadOnly);
            // All bytes are there, so the document is read before load() returns; a file that
            // still waits for bytes is cut short.
            m_document.load(&m_buffer);
            // Loading from a device returns nothing, so the outcome is read from the status. Any
            // state other than Ready or Error, such as still loading, counts as an invalid file.
            error = m_document.status() == QPdfDocument::Status::Ready ? QPdfDocument::Error::None
                    : m_document.status() == QPdfDocument::Status::Error
                        ? m_document.error()
                        : QPdfDocument::Error::InvalidFileFormat;
        }
        switch (error) {
        case QPdfDocument::Error::None:
            break;
        case QPdfDocument::Error::IncorrectPassword:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return LOCKED_PDF.arg(file.name);
        case QPdfDocument::Error::FileNotFound:
            return FILE_GONE.arg(file.name, file.path.value_or(QString()));
        default:
            return BROKEN_PDF.arg(file.name);
        }
        if (m_document.pageCount() < 1) {
            return NO_PAGES.arg(file.name);
        }
        // An empty string means success; open_pdf relies on this.
        return {};
    }

    int count() const override { return m_document.pageCount(); }
    QSizeF shape(int page) const override {
        const QSizeF points = m_document.pagePointSize(page);
        // Only the proportions count, so points and the A4 millimetres can stand in for each
        // other. The fallback keeps an empty size from reaching the layout.
        return points.isEmpty() ? MESSAGE_PAGE : points;
    }
    QString page_error(int) const override { return {}; }
    QImage render(int page, const QSize& size) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A PDF page may be drawn with a transparent background, so the white paper is laid down
        // first.
        image.fill(Qt::white);
        const QImage drawn = m_document.render(page, size);
        if (drawn.isNull()) {
            return {};
        }
        // The temporary painter ends with this statement, so painting is finished before the image
        // is returned.
        QPainter(&image).drawImage(0, 0, drawn);
        return image;
    }
    qint64 attachment_of(int) const override { return m_attachment_id; }

private:
    qint64 m_attachment_id;
    // Declared before the document that reads from it, so that it is destroyed after it.
    QBuffer m_buffer;
    QPdfDocument m_document;
};

class PicturePages final : public Pages {
public:
    struct Picture {
        SheetFile file{};
        QSizeF shape{};
        QString error{};
    };

    explicit PicturePages(QList<Picture> pictures) : m_pictures(std::move(pictures)) {}

    int count() const override { return int(m_pictures.size()); }
    QSizeF shape(int page) const override { return m_pictures[page].shape; }
    QString page_error(int page) const override { return m_pictures[page].error; }
    QImage render(int page, const QSize& size) override {
        // A reference, not a copy: a failed decode below stores its message here, so page_error
        // reports it and later renders return at once.
        Picture& picture = m_pictures[page];
        if (!picture.error.isEmpty()) {
            return {};
        }
        // The reader only borrows its device, so buffer and file are declared first and outlive
        // it.
        QBuffer buffer;
        QFile file;
        QImageReader reader;
        if (picture.file.path) {
            file.setFileName(*picture.file.path);
            reader.setDevice(&file);
        } else {
            buffer.setData(picture.file.content.value_or(QByteArray()));
            reader.setDevice(&buffer);
        }
        reader.setAutoTransform(true);
        // Decoders that can (JPEG) then never hold the full-size photo.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // Scaling happens before the rotation. For a target of 600 × 800, a photo stored on its
        // side must be scaled to 800 × 600, which the automatic transform then turns upright.
        reader.setScaledSize(turned ? size.transposed() : size);
        QImage decoded = reader.read();
        if (decoded.isNull()) {
            picture.error = NOT_A_PICTURE.arg(picture.file.name);
            return {};
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawing into the full rectangle also stretches an image whose decoder returned another
        // size.
        painter.drawImage(QRect(QPoint(0, 0), size), decoded);
        return image;
    }
    qint64 attachment_of(int page) const override { return m_pictures[page].file.attachment_id; }

private:
    QList<Picture> m_pictures;
};

// Reads the size and orientation without decoding the pixels. Each failure returns the
// message-page shape along with its error, so the layout has a usable shape either way.
PicturePages::Picture read_picture(const SheetFile& file) {
    PicturePages::Picture picture{.file = file, .shape = MESSAGE_PAGE};
    if (file.path && !QFileInfo(*file.path).isFile()) {
        picture.error = FILE_GONE.arg(file.name, *file.path);
        return picture;
    }
    QBuffer buffer;
    QFile source;
    QImageReader reader;
    if (file.path) {
        source.setFileName(*file.path);
        reader.setDevice(&source);
    } else {
        buffer.setData(file.content.value_or(QByteArray()));
        reader.setDevice(&buffer);
    }
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty()) {
        picture.error = NOT_A_PICTURE.arg(file.name);
        return picture;
    }
    // Widened before multiplying: 50000 × 50000 is 2.5 billion and would overflow a 32-bit int.
    // Exactly 64 million pixels still pass.
    if (qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS) {
        picture.error = TOO_LARGE.arg(file.name).arg(size.width()).arg(size.height());
        return picture;
    }
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // The reader reports the size as stored, so a quarter turn swaps the sides: 4000 × 3000
    // becomes 3000 × 4000. The flag tested is a bit shared by every transformation with a quarter
    // turn, mirrored ones and 270 degrees included.
    picture.shape = QSizeF(turned ? size.transposed() : size);
    return picture;
}

} // namespace

OpenedPages open_pdf(const SheetFile& file) {
    // Created on the heap before loading because the document keeps pointing at the buffer beside
    // it; moving the pointer later leaves both where they are.
    auto pages = std::make_unique<PdfPages>(file.attachment_id);
    QString error = pages->load(file);
    if (!error.isEmpty()) {
        return OpenedPages{.error = error};
    }
    return OpenedPages{.pages = std::move(pages)};
}

OpenedPages open_pictures(const QList<SheetFile>& files) {
    QList<PicturePages::Picture> pictures;
    for (const SheetFile& file : files) {
        pictures.append(read_picture(file));
    }
    // A lone unreadable picture fails the whole opening. With two or more, the bad one stays as a
    // message page, even if all are bad. An empty list gives an object with zero pages and no
    // error.
    if (pictures.size() == 1 && !pictures.front().error.isEmpty()) {
        return OpenedPages{.error = pictures.front().error};
    }
    return OpenedPages{.pages = std::make_unique<PicturePages>(std::move(pictures))};
}

QImage night_view(const QImage& page, const QColor& paper, const QColor& ink) {
    // Per channel, white becomes the paper colour and black the ink colour.
    std::array<std::array<uchar, 256>, 3> lookup{};
    const std::array<int, 3> from{paper.red(), paper.green(), paper.blue()};
    const std::array<int, 3> to{ink.red(), ink.green(), ink.blue()};
    for (int channel = 0; channel < 3; ++channel) {
        for (int value = 0; value < 256; ++value) {
            // With paper 30 and ink 230, value 255 gives 30, value 0 gives 230 and value 128 gives
            // 30 + 200 * 127 / 255 = 129. The result stays between the two colours, so it fits a
            // uchar.
            lookup[channel][value] =
                uchar(from[channel] + (to[channel] - from[channel]) * (255 - value) / 255);
        }
    }
    // This format has four bytes per pixel, which the cast to QRgb below needs. The caller's image
    // stays unchanged, since writing to the result detaches it.
    QImage result = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            // Each channel is looked up on its own, so pure red takes the paper's red but the
            // ink's green and blue.
            line[x] = qRgb(lookup[0][qRed(pixel)], lookup[1][qGreen(pixel)],
                           lookup[2][qBlue(pixel)]);
        }
    }
    return result;
}

} // namespace taktstube::sheets
