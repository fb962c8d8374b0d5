// SPDX-License-Identifier: GPL-3.0-or-later
// Writes every picture of an icon file as a PNG into a freedesktop icon theme tree, so that the
// menu entry shows the same artwork as the program's windows:
//
//   extract_icons <icon file> <theme folder> <icon name>
//
// gives <theme folder>/<size>x<size>/apps/<icon name>.png for each size the icon file holds.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        err << "usage: extract_icons <icon file> <theme folder> <icon name>\n";
        return 2;
    }
    const QString& icon_name = args.at(3);

    QImageReader reader(args.at(1));
    const int count = reader.imageCount();
    if (count <= 0) {
        err << "cannot read " << args.at(1) << ": " << reader.errorString() << '\n';
        return 1;
    }
    QSet<int> sizes;
    for (int index = 0; index < count; ++index) {
        if (!reader.jumpToImage(index)) {
            err << "cannot reach picture " << index << " of " << args.at(1) << '\n';
            return 1;
        }
        const QImage image = reader.read();
        if (image.isNull() || image.width() != image.height()) {
            err << "picture " << index << " of " << args.at(1) << " is unreadable or not square\n";
            return 1;
        }
        // A theme folder holds one picture per size; a second one would silently replace it.
        if (sizes.contains(image.width())) {
            err << args.at(1) << " holds the size " << image.width() << " twice\n";
            return 1;
        }
        sizes.insert(image.width());
        const QString folder =
            QStringLiteral("%1/%2x%2/apps").arg(args.at(2), QString::number(image.width()));
        if (!QDir().mkpath(folder) ||
            !image.save(folder + u'/' + icon_name + QStringLiteral(".png"), "PNG")) {
            err << "cannot write the picture of size " << image.width() << " to " << folder << '\n';
            return 1;
        }
    }
    return 0;
}
