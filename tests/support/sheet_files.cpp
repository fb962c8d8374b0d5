// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_files.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::testing {

namespace {

// The sizes of heading, staves and notes follow from the area, so one drawing serves both a PDF
// page counted in points and a picture counted in pixels. A picture 1600 high gets a heading of 40
// and a line gap of 13.3. Only the side margins, 20 and 40 units, are fixed.
void draw_notes(QPainter& painter, const QRectF& area, const QString& title) {
    painter.fillRect(area, Qt::white);
    QFont heading = painter.font();
    // An area less than 40 units high would round down to 0 here, a size QFont refuses.
    heading.setPixelSize(int(area.height() / 40));
    painter.setFont(heading);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), area.height() / 22),
                     Qt::AlignCenter, title);
    painter.setPen(QPen(Qt::black, area.width() / 800));
    painter.setBrush(Qt::black);
    const double line_gap = area.height() / 120;
    for (int staff = 0; staff < 10; ++staff) {
        // The height is split into 10.7 parts, and the first staff starts 0.7 of a part down to
        // leave room for the title. At a height of 1600 the tops run from about 105 to 1450, and
        // the last staff ends near 1504.
        const double top = area.top() + area.height() * (staff + 0.7) / 10.7;
        for (int line = 0; line < 5; ++line) {
            painter.drawLine(QPointF(area.left() + 20, top + line * line_gap),
                             QPointF(area.right() - 20, top + line * line_gap));
        }
        for (int note = 0; note < 32; ++note) {
            const double x = area.left() + 40 + note * (area.width() - 80) / 32;
            // The remainder puts each head on one of nine steps of half a gap, from the top line
            // (0) to the bottom line (8). Staff 0 begins with steps 0, 7, 5, 3; the term with the
            // staff shifts the pattern so that neighbouring staves differ.
            const double y = top + ((note * 7 + staff * 3) % 9) * line_gap / 2;
            painter.drawEllipse(QPointF(x, y), line_gap * 0.6, line_gap * 0.45);
            painter.drawLine(QPointF(x + line_gap * 0.6, y), QPointF(x + line_gap * 0.6, y - line_gap * 3));
        }
    }
}

} // namespace

// Pages count from 0. Red is 40 for page 0, 77 for page 1 and 62 for page 6, where the remainder
// has wrapped round. Neighbouring pages differ by 37 or 163 in red and the two halves by 160 in
// green, both beyond the default tolerance of near_colour().
QColor page_colour(int page, bool lower_half) {
    return QColor(40 + (page * 37) % 200, lower_half ? 200 : 40, 120);
}

QByteArray sheet_pdf(int pages, const QSizeF& page_size, bool notes) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Painter and writer live in a block of their own: the painter ends first, then the writer
        // goes, and only then is the document in the byte array complete.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(page_size, QPageSize::Millimeter));
        // Without margins the writer's width and height cover the whole page, so the colours reach
        // its edges. At 72 units an inch an A4 page measures about 595 by 842.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            // The painter starts on a first page already; a call for page 0 as well would put a
            // blank page in front.
            if (page > 0) {
                writer.newPage();
            }
            const QRectF area(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
            const QRectF upper(area.topLeft(), QSizeF(area.width(), area.height() / 2));
            if (notes) {
                draw_notes(painter, area, u"Landler – Seite %1"_s.arg(page + 1));
            } else {
                painter.fillRect(upper, page_colour(page, false));
                painter.fillRect(upper.translated(0, upper.height()), page_colour(page, true));
            }
        }
    }
    return bytes;
}

QByteArray sheet_picture(int number, const QSize& size) {
    // A new QImage has undefined pixels; draw_notes() fills the whole area white before it draws.
    QImage image(size, QImage::Format_RGB32);
    {
        // The painter has to end before the image is saved, hence the block.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw_notes(painter, QRectF(QPointF(0, 0), QSizeF(size)), u"Foto %1"_s.arg(number));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is put together by hand, and its cross-reference table needs the exact byte position of
// each object. Any change to the text before the table must therefore go through the same
// appending.
QByteArray locked_pdf() {
    // The standard security handler with keys that no empty password opens.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(64, '7') + "> /U <" +
            QByteArray(64, '3') + "> >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Objects are numbered by their place in the list, starting at 1. References such as "2 0 R"
    // and "/Encrypt 4 0 R" depend on that order.
    for (int index = 0; index < objects.size(); ++index) {
        // Taken before the object is appended, so it points at the object's number; the first is
        // 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table counts one entry more than there are objects, since entry 0 heads the list of free
    // ones.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // Each entry must be exactly 20 bytes long, so the space before the line break counts.
        // Offset 9 becomes "0000000009 00000 n ".
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Encrypt 4 0 R /ID [<" + QByteArray(32, 'a') + "> <" +
           QByteArray(32, 'a') + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray bmp_header(int width, int height) {
    QByteArray header(54, '\0');
    auto put = [&header](int at, quint32 value) { qToLittleEndian(value, header.data() + at); };
    header[0] = 'B';
    header[1] = 'M';
    // Unsigned arithmetic lets a huge picture wrap round instead of overflowing an int: 40000 by
    // 40000 gives 505032758.
    put(2, 54 + quint32(width) * quint32(height) * 3);
    put(10, 54);
    put(14, 40);
    put(18, quint32(width));
    put(22, quint32(height));
    // These two fields are 16 bits wide; put() would write four bytes and run into the next field.
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(24, header.data() + 28);
    return header;
}

// Alpha is not compared. The limit itself still counts as near: with a tolerance of 24, a red of
// 64 matches 40 and 65 does not.
bool near_colour(const QColor& seen, const QColor& expected, int tolerance) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace taktstube::testing
