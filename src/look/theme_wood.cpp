// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace taktstube::theme {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

// Slow waves bending the bands up and down, in pixels; p is the column as a fraction of the tile.
double wobble(double p) {
    return 4.5 * std::sin(TAU * p + 0.4) + 2.2 * std::sin(2.0 * TAU * p + 1.9) +
           1.0 * std::sin(5.0 * TAU * p + 0.7);
}

// Fine pores along the grain.
double pores(double p) {
    return 0.06 * std::sin(19.0 * TAU * p) + 0.04 * std::sin(47.0 * TAU * p + 2.3);
}

double ring_factor(int size) {
    return TAU * TEXTURE_RINGS / size;
}

double grain_at(double ring, double column_wobble, double column_pores, int y) {
    return std::sin(ring * (y + column_wobble)) + column_pores;
}

unsigned char blend(int base, int target, double weight) {
    // Cut towards zero, as the tile's values are defined.
    return static_cast<unsigned char>(static_cast<int>(base + (target - base) * weight));
}

struct CachedTile {
    int size;
    QPixmap pixmap;
};

// Most recent last; the program asks only for one size, two are kept.
std::vector<CachedTile> g_tiles;
constexpr std::size_t MAX_CACHED_TILES = 2;

} // namespace

double _wood_grain(int x, int y, int size) {
    const double p = static_cast<double>(x) / size;
    return grain_at(ring_factor(size), wobble(p), pores(p), y);
}

QByteArray _wood_pixels(int size) {
    if (size <= 0) {
        return {};
    }
    const Palette& palette = current();
    const QColor dark = palette.WOOD_DARK;
    const QColor base = palette.WOOD_BASE;
    const QColor light = palette.WOOD_LIGHT;

    std::vector<double> wobbles(size);
    std::vector<double> column_pores(size);
    for (int x = 0; x < size; ++x) {
        const double p = static_cast<double>(x) / size;
        wobbles[x] = wobble(p);
        column_pores[x] = pores(p);
    }
    const double ring = ring_factor(size);

    QByteArray pixels(qsizetype(size) * size * 3, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(pixels.data());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double grain = grain_at(ring, wobbles[x], column_pores[x], y);
            const QColor& target = grain >= 0.0 ? light : dark;
            const double strength = std::min(std::abs(grain), 1.0);
            const double weight =
                grain >= 0.0 ? strength * strength * TEXTURE_HIGHLIGHT : strength * strength;
            *out++ = blend(base.red(), target.red(), weight);
            *out++ = blend(base.green(), target.green(), weight);
            *out++ = blend(base.blue(), target.blue(), weight);
        }
    }
    return pixels;
}

QPixmap wood_texture(int size) {
    const auto cached = std::find_if(g_tiles.begin(), g_tiles.end(),
                                     [size](const CachedTile& tile) { return tile.size == size; });
    if (cached != g_tiles.end()) {
        return cached->pixmap;
    }
    const QByteArray pixels = _wood_pixels(size);
    if (pixels.isEmpty()) {
        return {};
    }
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, size * 3,
                       QImage::Format_RGB888);
    // fromImage copies, so the pixmap does not point into `pixels`.
    QPixmap pixmap = QPixmap::fromImage(image);
    if (g_tiles.size() >= MAX_CACHED_TILES) {
        g_tiles.erase(g_tiles.begin());
    }
    g_tiles.push_back({size, pixmap});
    return pixmap;
}

void _forget_wood_texture() {
    g_tiles.clear();
}

QImage sepia_image(const QImage& image, const QColor& tint) {
    if (image.isNull()) {
        return {};
    }
    // The tint multiplied by each grey value, rounded as a painter in multiply mode rounds. A table
    // and an opaque result spare the painter's pass and the scan for transparent pixels that
    // making a pixmap of an image with an alpha channel costs: the banner is large.
    const auto times = [](int grey, int channel) {
        const int product = grey * channel;
        return (product + (product >> 8) + 0x80) >> 8;
    };
    std::array<QRgb, 256> tones{};
    for (int grey = 0; grey < 256; ++grey) {
        tones[grey] =
            qRgb(times(grey, tint.red()), times(grey, tint.green()), times(grey, tint.blue()));
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage toned(image.size(), QImage::Format_RGB32);
    const int width = toned.width();
    for (int y = 0; y < toned.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(toned.scanLine(y));
        for (int x = 0; x < width; ++x) {
            out[x] = tones[in[x]];
        }
    }
    return toned;
}

QPixmap sepia_pixmap(const QImage& image) {
    return QPixmap::fromImage(sepia_image(image, current().SEPIA));
}

QPixmap sepia_pixmap(const QPixmap& pixmap) {
    return pixmap.isNull() ? pixmap : sepia_pixmap(pixmap.toImage());
}

} // namespace taktstube::theme
