// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's own asset files: the application icon, the banner photograph and the three
// metronome sounds. Everything is computed from fixed seeds, so a rerun gives the same files.
//
//   make_assets <asset folder> [<sound folder>]
//
// The sounds go to the asset folder unless a folder of their own is given; in this repository:
//   make_assets assets sounds

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Small numeric helpers shared by the pictures and the sounds.

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Eases from 0 at edge0 to 1 at edge1 with zero slope at both ends; a quarter of the way gives
// 0.156. The two edges must differ, as their distance is the divisor.
double smoothstep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Does not limit t, so a value outside 0 to 1 extrapolates; callers bring it into range first.
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Deterministic white noise, independent of the standard library's distributions.
class Random {
public:
    // The state must not be zero, because the shifts and xors in next() would then yield zero for
    // ever. Seed 0 starts from state 1.
    explicit Random(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2 to the power
    // 53. The result can be 0 but stays below 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double symmetric() { return uniform() * 2.0 - 1.0; }
    // Box-Muller transform of two uniform draws into one normally distributed value; the second
    // value it could give is dropped. The lower limit keeps log() away from zero and bounds the
    // result to about 7.4 either way.
    double gaussian() {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
    }

private:
    std::uint64_t next() {
        // The shift widths and their order belong together as one xorshift step; changing them
        // alters the noise in the banner and in the sounds.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    std::uint64_t m_state;
};

// Hashes a grid point and a seed to a value from 0 to 1, both ends included. The arithmetic is
// unsigned so that it may wrap; negative coordinates convert by the same rule and need no special
// case.
double lattice(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<double>(h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

// Smooth value noise in [0, 1].
double value_noise(double x, double y, std::uint32_t seed) {
    // Rounds down and not towards zero: -0.25 belongs to cell -1 with fraction 0.75. Truncation
    // would mirror the noise around zero.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    // Easing the fractions makes the slope vanish at cell borders, so the grid does not show as
    // creases.
    const double tx = smoothstep(0.0, 1.0, x - fx);
    const double ty = smoothstep(0.0, 1.0, y - fy);
    const double top = mix(lattice(ix, iy, seed), lattice(ix + 1, iy, seed), tx);
    const double bottom = mix(lattice(ix, iy + 1, seed), lattice(ix + 1, iy + 1, seed), tx);
    return mix(top, bottom, ty);
}

// Adds layers of value noise, each finer and half as strong as the one before. Four layers weigh
// 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that sum brings the result back to 0 to 1.
// `octaves` must be at least 1, or the division is zero by zero.
double fbm(double x, double y, std::uint32_t seed, int octaves = 4) {
    double sum = 0.0;
    double amplitude = 0.5;
    double norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        norm += amplitude;
        // A factor slightly off 2 keeps the grid points of successive layers from coinciding,
        // which would let the grid show through.
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / norm;
}

bool write_file(const QString& path, const QByteArray& data) {
    // Writes to a temporary file that replaces the target on commit, so a failed run leaves an
    // existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result is not tested here because QSaveFile remembers a write error and commit() then
    // returns false.
    file.write(data);
    return file.commit();
}

// Writes the low byte first, as both the icon and the WAV format need: 0x1234 becomes 34 12. Bits
// above the lower 16 are dropped.
void put_u16(QByteArray& out, std::uint32_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so the whole number is little-endian: 44100, or 0xAC44, becomes 44 AC 00 00.
void put_u32(QByteArray& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// ---------------------------------------------------------------------------------------------
// The icon: a Styrian button accordion on a walnut shield. Every size is painted afresh from
// vector shapes, with less detail where pixels are few, so that small sizes stay crisp.

struct IconDetail {
    int treble_columns;
    int treble_rows;
    int folds;
    // Switches on the wood grain, the corner plates of the bellows and the slotted grille with its
    // star.
    bool ornaments;
};

// A size takes the first step that is large enough for it, so 40 is drawn like 48. More buttons or
// folds than these would shrink below a pixel or blur together.
IconDetail icon_detail(int size) {
    if (size <= 24) {
        return {2, 3, 3, false};
    }
    if (size <= 32) {
        return {2, 4, 4, false};
    }
    if (size <= 48) {
        return {3, 5, 5, false};
    }
    if (size <= 64) {
        return {3, 6, 6, true};
    }
    return {4, 7, 7, true};
}

// The outline in a design square of 256 units, moved inwards by `inset`. An inset of 10 gives left
// 34, right 222, top 22 and bottom 234; the lower point moves 1.4 times as far because the edges
// meet there at a slant.
QPainterPath shield_path(double inset) {
    const double left = 24 + inset;
    const double right = 232 - inset;
    const double top = 12 + inset;
    const double mid = 128;
    const double bottom = 248 - inset * 1.4;
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(right, top);
    path.lineTo(right, 118);
    // The control points 186 and 70 each lie 58 units from the middle line at 128, and the two
    // curves mirror each other; change them as a pair.
    path.cubicTo(right, 184, 186, 226, mid, bottom);
    path.cubicTo(70, 226, left, 184, left, 118);
    path.closeSubpath();
    return path;
}

// Sixteen corners alternate between the outer and the inner radius, which makes eight points. The
// first angle points straight up, since y grows downwards.
void draw_star(QPainter& p, QPointF centre, double radius) {
    QPainterPath star;
    for (int i = 0; i < 16; ++i) {
        const double r = (i % 2 == 0) ? radius : radius * 0.38;
        const double angle = i * pi / 8 - pi / 2;
        const QPointF point = centre + QPointF(r * std::cos(angle), r * std::sin(angle));
        if (i == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 1.2));
    p.setBrush(QColor(0xf2, 0xcf, 0x72));
    p.drawPath(star);
}

QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary memory, so the area outside the shield has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    const IconDetail detail = icon_detail(size);
    // One pixel is 16 units wide at size 16 and one unit wide at size 256. Multiplying a number of
    // pixels by this gives a length for the scaled painter.
    const double unit = 256.0 / size; // design units per pixel

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // Line widths are held to whole-ish pixels so that thin lines do not dissolve into grey.
    const double rim = std::max(1.0, std::round(size * 9.0 / 256.0)) * unit;
    // At size 32 the outline rounds to 0 pixels and is raised to 1, which is 8 units. Below 32 it
    // is left out, and the brass then covers the dark shape completely.
    const double outline = size >= 32 ? std::max(1.0, std::round(size * 2.5 / 256.0)) * unit : 0.0;

    const QPainterPath outer = shield_path(0);
    const QPainterPath inner = shield_path(outline + rim);

    // Dark outline and brass rim, then the walnut field inside.
    p.fillPath(outer, QColor(0x2a, 0x17, 0x0b));
    QLinearGradient brass(0, 12, 0, 248);
    brass.setColorAt(0.0, QColor(0xf3, 0xd6, 0x8a));
    brass.setColorAt(0.45, QColor(0xc9, 0x99, 0x3f));
    brass.setColorAt(1.0, QColor(0x8a, 0x62, 0x22));
    // The three fills lie on top of one another, each shape smaller than or equal to the last, so
    // their order makes the outline and the rim visible.
    p.fillPath(shield_path(outline), brass);

    QLinearGradient walnut(60, 20, 200, 250);
    walnut.setColorAt(0.0, QColor(0x8e, 0x5b, 0x34));
    walnut.setColorAt(0.55, QColor(0x66, 0x3d, 0x22));
    walnut.setColorAt(1.0, QColor(0x3f, 0x23, 0x12));
    p.fillPath(inner, walnut);

    // The saved state is restored after the sheen, so the clip to the walnut field does not cut
    // off the instrument drawn later.
    p.save();
    p.setClipPath(inner);
    if (detail.ornaments) {
        // A few wavy grain lines make the field read as wood at larger sizes.
        p.setPen(QPen(QColor(0x2c, 0x16, 0x08, 70), std::max(1.0 * unit, 1.6)));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 9; ++i) {
            const double y = 22 + i * 26.0;
            QPainterPath grain;
            grain.moveTo(0, y);
            // The remainders vary the bend from line to line, so the nine lines are not shifted
            // copies of one curve.
            grain.cubicTo(70, y - 10 + (i % 3) * 5, 150, y + 12 - (i % 2) * 8, 256, y - 4);
            p.drawPath(grain);
        }
    }
    QRadialGradient sheen(84, 40, 170);
    sheen.setColorAt(0.0, QColor(255, 226, 180, 70));
    sheen.setColorAt(1.0, QColor(255, 226, 180, 0));
    p.fillRect(QRectF(0, 0, 256, 256), sheen);
    p.restore();

    // The accordion: bass box on the left, bellows, treble box with the button board on the right.
    const double snap = unit; // rectangles snap to the pixel grid
    // Rounds to the nearest pixel border: at size 16, where a pixel is 16 units, 44 moves to 48
    // while 80 stays.
    auto grid = [snap](double v) { return std::round(v / snap) * snap; };
    auto grid_rect = [&grid](double l, double t, double r, double b) {
        return QRectF(QPointF(grid(l), grid(t)), QPointF(grid(r), grid(b)));
    };
    // Neighbouring boxes are given the same coordinate, 80 and then 146, so both sides snap to the
    // same border and no gap opens at small sizes.
    const QRectF bass = grid_rect(44, 64, 80, 164);
    const QRectF bellows = grid_rect(80, 74, 146, 154);
    const QRectF treble = grid_rect(146, 52, 214, 176);
    const double edge = std::max(1.0 * unit, 2.5);

    if (size >= 48) {
        // Soft shadow of the instrument on the shield.
        p.save();
        p.setClipPath(inner);
        // Four translucent shapes, each 3 units larger than the last, overlap most in the middle,
        // so the shadow fades outwards without a blur. They are painted before the instrument,
        // which covers their inner part.
        for (int i = 0; i < 4; ++i) {
            const double grow = 3.0 + i * 3.0;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1a, 0x0c, 0x04, 34));
            p.drawRoundedRect(QRectF(bass.left() + 5, treble.top() + 7,
                                     treble.right() - bass.left(), treble.height())
                                  .adjusted(-grow, -grow, grow, grow),
                              14 + grow, 14 + grow);
        }
        p.restore();
    }

    QLinearGradient honey(0, 50, 0, 180);
    honey.setColorAt(0.0, QColor(0xf0, 0xc2, 0x72));
    honey.setColorAt(0.5, QColor(0xd2, 0x93, 0x45));
    honey.setColorAt(1.0, QColor(0x9c, 0x60, 0x26));
    const QPen box_pen(QColor(0x3a, 0x1e, 0x0a), edge);

    // Bellows: alternating light and dark pleats between dark frames.
    {
        const double fold_width = bellows.width() / detail.folds;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < detail.folds; ++i) {
            const double x0 = bellows.left() + i * fold_width;
            QLinearGradient pleat(x0, 0, x0 + fold_width, 0);
            pleat.setColorAt(0.0, QColor(0xe0, 0x4a, 0x45));
            pleat.setColorAt(0.5, QColor(0xb3, 0x26, 0x2c));
            // Two stops almost at the same place give a hard crease in the middle of the pleat
            // instead of a gradual change.
            pleat.setColorAt(0.5001, QColor(0x86, 0x16, 0x1d));
            pleat.setColorAt(1.0, QColor(0x5c, 0x0c, 0x12));
            p.setBrush(pleat);
            p.drawRect(QRectF(x0, bellows.top(), fold_width, bellows.height()));
        }
        const double band = grid(std::max(1.0 * unit, 7.0));
        p.setBrush(QColor(0x1e, 0x10, 0x0a));
        p.drawRect(QRectF(bellows.left(), bellows.top(), bellows.width(), band));
        p.drawRect(QRectF(bellows.left(), bellows.bottom() - band, bellows.width(), band));
        if (detail.ornaments) {
            // Brass corner plates where the pleats meet the frames.
            p.setBrush(QColor(0xe9, 0xc4, 0x6c));
            // One plate more than there are pleats, since both ends get one. The outer plates
            // reach past the bellows, where the boxes drawn later cover the overhang.
            for (int i = 0; i <= detail.folds; ++i) {
                const double x = bellows.left() + i * fold_width;
                for (const double y : {bellows.top(), bellows.bottom() - band}) {
                    p.drawRect(QRectF(x - band * 0.55, y, band * 1.1, band));
                }
            }
        }
        p.setPen(QPen(QColor(0x1e, 0x10, 0x0a), edge));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bellows);
    }

    // Bass side: wooden box with a grille and a brass star.
    p.setPen(box_pen);
    p.setBrush(honey);
    p.drawRoundedRect(bass, 7, 7);
    // Three levels of detail: grille and star, a plain dark panel from size 32, and nothing but
    // the box below that.
    if (detail.ornaments) {
        const QRectF grille = bass.adjusted(8, 12, -8, -12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x1e, 0x0a));
        p.drawRoundedRect(grille, 4, 4);
        p.setBrush(QColor(0x7a, 0x45, 0x1c));
        const int slits = 7;
        for (int i = 0; i < slits; ++i) {
            // Spreads the slits evenly from 5 units below the top to 5 above the bottom. At size
            // 256 the grille is 76 high, so they lie 66 / 6 = 11 units apart. The divisor requires
            // at least two slits.
            const double y = grille.top() + 5 + i * (grille.height() - 10) / (slits - 1);
            p.drawRect(QRectF(grille.left() + 3, y - 1.2, grille.width() - 6, 2.4));
        }
        draw_star(p, grille.center(), 13.0);
    } else if (size >= 32) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x1e, 0x0a));
        p.drawRect(
            grid_rect(bass.left() + 10, bass.top() + 16, bass.right() - 10, bass.bottom() - 16));
    }

    if (size >= 128) {
        // The brass star again in the shield's point balances the picture.
        draw_star(p, QPointF(128, 206), 15.0);
    }

    // Treble side: wooden box holding the dark button board with staggered pearl buttons.
    p.setPen(box_pen);
    p.setBrush(honey);
    p.drawRoundedRect(treble, 8, 8);
    const double frame = grid(std::max(1.0 * unit, 7.0));
    const QRectF board = treble.adjusted(frame, frame, -frame, -frame);
    p.setPen(Qt::NoPen);
    QLinearGradient ebony(board.topLeft(), board.bottomRight());
    ebony.setColorAt(0.0, QColor(0x33, 0x22, 0x1a));
    ebony.setColorAt(1.0, QColor(0x12, 0x0b, 0x08));
    p.setBrush(ebony);
    p.drawRoundedRect(board, 4, 4);

    const double pitch_x = board.width() / detail.treble_columns;
    // The extra half row makes room for the odd columns, which sit half a step lower. With seven
    // rows their last button is centred at 7.0 steps and ends within the 7.5 available.
    const double pitch_y = board.height() / (detail.treble_rows + 0.5);
    // Based on the tighter of the two spacings, so buttons keep a gap to their neighbours in both
    // directions.
    double diameter = std::min(pitch_x, pitch_y) * 0.8;
    if (size < 48) {
        // Rounds the diameter to whole pixels and keeps at least one, so small buttons have equal
        // size and do not vanish.
        diameter = std::max(std::round(diameter / unit), 1.0) * unit;
    }
    for (int column = 0; column < detail.treble_columns; ++column) {
        for (int row = 0; row < detail.treble_rows; ++row) {
            double cx = board.left() + (column + 0.5) * pitch_x;
            double cy = board.top() + (row + 0.5 + (column % 2 ? 0.5 : 0.0)) * pitch_y;
            if (size < 48) {
                // Whole-pixel buttons: centre them on pixel cells of the button's parity.
                const double offset = std::fmod(diameter / unit, 2.0) > 0.5 ? 0.5 : 0.0;
                // A button 3 pixels wide gets its centre on a half, for example 4.5, and spans
                // pixels 3 to 6 exactly; one 2 pixels wide is centred on a pixel border.
                cx = (std::round(cx / unit - offset) + offset) * unit;
                cy = (std::round(cy / unit - offset) + offset) * unit;
            }
            const QRectF button(cx - diameter / 2, cy - diameter / 2, diameter, diameter);
            if (size >= 48) {
                QRadialGradient pearl(cx - diameter * 0.2, cy - diameter * 0.25, diameter * 0.75);
                pearl.setColorAt(0.0, QColor(0xff, 0xff, 0xfb));
                pearl.setColorAt(0.55, QColor(0xec, 0xe4, 0xd6));
                pearl.setColorAt(1.0, QColor(0xb9, 0xae, 0x9e));
                p.setBrush(pearl);
            } else {
                p.setBrush(QColor(0xf6, 0xf0, 0xe2));
            }
            // Below size 48 the pen set to none before the board stays in force, so small buttons
            // have no outline to darken them.
            if (size >= 48) {
                p.setPen(QPen(QColor(0x0a, 0x06, 0x04), std::max(0.8 * unit, 1.0)));
            }
            p.drawEllipse(button);
        }
    }
    // Ends painting before the image is handed out, because the painter still refers to it.
    p.end();
    return image;
}

// An icon file holding one PNG-encoded picture per size.
QByteArray make_ico(const std::vector<int>& sizes) {
    // The pictures are encoded first because the directory in front of them states each one's
    // length and position.
    std::vector<QByteArray> pictures;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        draw_icon(size).save(&buffer, "PNG");
        pictures.push_back(png);
    }

    QByteArray out;
    put_u16(out, 0); // reserved
    put_u16(out, 1); // type: icon
    put_u16(out, static_cast<std::uint32_t>(sizes.size()));
    // The first picture follows the 6-byte header and 16 bytes for each entry: seven sizes give 6
    // + 112 = 118.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        // The field is one byte wide, so sizes above 256 cannot be told apart from 256 and must
        // not be passed in.
        out.append(static_cast<char>(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0)); // reserved
        put_u16(out, 1);     // colour planes
        put_u16(out, 32);    // bits per pixel
        put_u32(out, static_cast<std::uint32_t>(pictures[i].size()));
        put_u32(out, offset);
        // Adds up the lengths in list order; the loop below must append the pictures in that same
        // order for the positions to hold.
        offset += static_cast<std::uint32_t>(pictures[i].size());
    }
    for (const QByteArray& picture : pictures) {
        out.append(picture);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The banner photograph: staggered rows of mother-of-pearl buttons on a dark wooden button board,
// lit by a lamp at the upper left, with soft shadows, depth of field, grain and vignetting.

struct Rgb {
    // Light values without an upper limit; highlights may exceed 1 until the banner's final step
    // compresses them.
    double r = 0, g = 0, b = 0;
};

// A picture in double precision, stored row by row and black at first, so that shading and
// blurring add no rounding steps. at() does not check its coordinates; the blur clamps them before
// it reads.
class FloatImage {
public:
    FloatImage(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_pixels(width * height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgb& at(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
    const Rgb& at(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * m_width + x];
    }

private:
    int m_width;
    int m_height;
    std::vector<Rgb> m_pixels;
};

// Blurs rows first and columns second, which gives the same result as a square kernel at far less
// cost: a sigma of 6.2 needs 39 samples in each direction instead of 39 times 39. Sigma must be
// above 0, as the weights divide by its square.
FloatImage gaussian_blur(const FloatImage& source, double sigma) {
    const int w = source.width();
    const int h = source.height();
    const int radius = static_cast<int>(std::ceil(sigma * 3.0));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[i + radius];
    }
    // Weights that add up to 1 keep the overall brightness; the raw sum depends on sigma.
    for (double& k : kernel) {
        k /= sum;
    }
    FloatImage across(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb acc;
            for (int i = -radius; i <= radius; ++i) {
                // Beyond the border the outermost pixel is repeated, so the edges do not darken as
                // they would with black outside.
                const Rgb& s = source.at(std::clamp(x + i, 0, w - 1), y);
                const double k = kernel[i + radius];
                acc.r += s.r * k;
                acc.g += s.g * k;
                acc.b += s.b * k;
            }
            across.at(x, y) = acc;
        }
    }
    FloatImage result(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb acc;
            for (int i = -radius; i <= radius; ++i) {
                // Reads the picture already blurred along the rows; reading `source` again would
                // lose the first pass.
                const Rgb& s = across.at(x, std::clamp(y + i, 0, h - 1));
                const double k = kernel[i + radius];
                acc.r += s.r * k;
                acc.g += s.g * k;
                acc.b += s.b * k;
            }
            result.at(x, y) = acc;
        }
    }
    return result;
}

struct Button {
    double x;
    double y;
    double radius;
    // Rotates the pearl pattern, in radians, so that neighbouring buttons do not look alike.
    double turn;
    // Selects this button's own noise pattern in pearl_colour().
    std::uint32_t seed;
};

struct Vec3 {
    double x, y, z;
};

// The vector must not have length zero. The callers ensure this with a z part above zero.
Vec3 normalised(Vec3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// In the banner's pixel coordinates, with y downwards and z towards the viewer, so the lamp hangs
// above the upper edge and in front of the board.
constexpr Vec3 LAMP{420.0, -420.0, 800.0};

double lamp_pool(double x, double y) {
    // Brightness of the board under the lamp: a broad pool of light, falling off to the sides.
    const double dx = (x - 700.0) / 1150.0;
    const double dy = (y - 170.0) / 620.0;
    // Runs from 1.23 in the middle of the pool, at (700,170), down to 0.38 far away. The centre
    // and the widths are pixels and have to be adapted if the banner's size changes.
    return 0.38 + 0.85 * std::exp(-(dx * dx + dy * dy));
}

Rgb board_colour(double x, double y) {
    // Dark rosewood with grain running along the board.
    const double warp = fbm(x * 0.0016, y * 0.007, 11, 4);
    // The noise is stretched along x, so the bands run lengthwise. Without the warp a band would
    // repeat about every 84 pixels in y; the noise terms shift the phase and bend the bands.
    const double grain_phase = y * 0.075 + warp * 11.0 + 2.2 * fbm(x * 0.005, y * 0.02, 23, 3);
    const double grain = 0.5 + 0.5 * std::sin(grain_phase);
    const double streak = fbm(x * 0.012, y * 0.55, 37, 3);
    const double pores = value_noise(x * 0.35, y * 1.6, 41);
    // Comes to between about 0.4 and 1.28 and scales one base colour, so the grain changes the
    // brightness but not the hue.
    double shade = 0.68 + 0.42 * std::pow(grain, 2.0) + 0.35 * (streak - 0.5) - 0.1 * pores;
    shade = std::max(shade, 0.35);
    return {0.25 * shade, 0.14 * shade, 0.08 * shade};
}

// lx and ly are offsets from the centre in button radii and rho is their length, so the pattern
// scales with the button.
Rgb pearl_colour(const Button& button, double lx, double ly, double rho) {
    // Mother-of-pearl: swirling layers with faint rainbow tints over an ivory ground.
    const double c = std::cos(button.turn);
    const double s = std::sin(button.turn);
    const double u = lx * c - ly * s;
    const double v = lx * s + ly * c;
    const double warp = fbm(u * 1.6 + 3.0, v * 1.6 + 7.0, button.seed, 3);
    // The first noise displaces the place where the second is read, which draws the pattern out
    // into swirls instead of round patches.
    const double swirl = fbm(u * 2.4 + warp * 1.8, v * 2.4 - warp * 1.4, button.seed + 5, 4);
    const double layers = 0.5 + 0.5 * std::sin(swirl * 11.0 + rho * 2.0);
    const double hue = swirl * 0.9 + warp * 1.3;
    const double tint = 0.035 + 0.035 * layers;
    // The three channels read the same hue a third of a turn apart, which gives rainbow shifts.
    // Their strength stays between 0.035 and 0.07, so ivory remains the main colour.
    Rgb colour{0.94 + tint * std::cos(2 * pi * hue), 0.9 + tint * std::cos(2 * pi * (hue + 0.33)),
               0.8 + tint * std::cos(2 * pi * (hue + 0.67))};
    const double cloud = (layers - 0.5) * 0.05 + (warp - 0.5) * 0.08;
    colour.r += cloud;
    colour.g += cloud;
    colour.b += cloud;
    return colour;
}

// Places the buttons, shades each pixel into a sharp picture, blurs copies of it and blends them
// by distance from the focus, then grades the result to 8 bits per channel. Blurring comes before
// the grain, which would otherwise be smoothed away with the picture.
QImage draw_banner(int width, int height) {
    Random random(1798);

    // Five staggered rows fill the height, so any centred strip of it shows whole buttons.
    std::vector<Button> buttons;
    const double radius = 43.0;
    const double pitch_x = 116.0;
    const double pitch_y = 98.0;
    // At a height of 500 the rows lie at 54, 152, 250, 348 and 446, so the top row starts about 11
    // pixels below the edge.
    const double first_y = height / 2.0 - 2 * pitch_y;
    for (int row = 0; row < 5; ++row) {
        const double y = first_y + row * pitch_y;
        const double shift = (row % 2) ? pitch_x / 2.0 : 0.0;
        // Starts left of the picture and ends beyond its right side, so cut-off buttons fill both
        // edges. Even rows begin at x -86 and odd rows at -28, half a step apart.
        for (double x = -pitch_x + shift + 30.0; x < width + pitch_x; x += pitch_x) {
            // Small random offsets in place, size and rotation keep the rows from looking
            // mechanical. Braced initialisers run from left to right, so the draws keep a fixed
            // order.
            buttons.push_back({x + random.symmetric() * 1.5, y + random.symmetric() * 1.2,
                               radius + random.symmetric() * 0.6, random.uniform() * 2 * pi,
                               static_cast<std::uint32_t>(1000 + buttons.size() * 17)});
        }
    }

    FloatImage sharp(width, height);
    const Vec3 view{0, 0, 1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples at the middle of the pixel, so that shapes are not shifted by half a pixel.
            const double px = x + 0.5;
            const double py = y + 0.5;
            Rgb colour = board_colour(px, py);

            // The lamp stands high at the upper left: shadows fall to the lower right and
            // lengthen with the distance from the lamp.
            double light = 1.0;
            for (const Button& b : buttons) {
                // For a button at (1020,80) the shadow is moved by 6 + 600 * 0.006 = 9.6 to the
                // right and 9 + 500 * 0.004 = 11 down.
                const double ox = 6.0 + (b.x - LAMP.x) * 0.006;
                const double oy = 9.0 + (b.y - LAMP.y) * 0.004;
                const double d = std::hypot(px - b.x - ox, py - b.y - oy);
                // The shadow has faded out at radius + 22, so this limit skips distant buttons
                // without cutting a visible edge. Overlapping shadows multiply and cannot make the
                // light negative.
                if (d < b.radius + 26.0) {
                    const double shadow = 1.0 - smoothstep(b.radius - 12.0, b.radius + 22.0, d);
                    light *= 1.0 - 0.8 * shadow;
                }
                // A little ambient occlusion right around the hole.
                const double dc = std::hypot(px - b.x, py - b.y);
                if (dc < b.radius + 12.0) {
                    light *= 1.0 - 0.35 * (1.0 - smoothstep(b.radius, b.radius + 12.0, dc));
                }
            }
            const double pool = lamp_pool(px, py);
            colour = {colour.r * light * pool, colour.g * light * pool, colour.b * light * pool};

            for (const Button& b : buttons) {
                const double dx = px - b.x;
                const double dy = py - b.y;
                const double d = std::hypot(dx, dy);
                // The spacing leaves neighbouring holes apart, so at most one button passes this
                // test for a given pixel and the order of the list does not matter.
                if (d > b.radius + 4.0) {
                    continue;
                }
                // At the exact centre there is no direction; zero leaves the surface normal
                // pointing straight at the viewer.
                const double ux = d > 1e-6 ? dx / d : 0.0;
                const double uy = d > 1e-6 ? dy / d : 0.0;
                // The hole in the board: a dark gap with a lit far edge.
                if (d > b.radius) {
                    // Positive towards the lower right, the side of the hole whose wall faces the
                    // lamp.
                    const double edge_light = std::max(0.0, ux * 0.55 + uy * 0.75);
                    // Fades the gap into the board between 2.5 and 4 pixels outside the cap,
                    // ending at the distance where the loop skips the button.
                    const double ring = 1.0 - smoothstep(b.radius + 2.5, b.radius + 4.0, d);
                    const double lit =
                        0.015 + 0.16 * edge_light * smoothstep(b.radius + 1.5, b.radius + 3.2, d);
                    colour.r = mix(colour.r, lit * 1.1, ring);
                    colour.g = mix(colour.g, lit * 0.75, ring);
                    colour.b = mix(colour.b, lit * 0.5, ring);
                    continue;
                }
                // The cap: a shallow dome whose rim rolls off steeply.
                const double rho = d / b.radius;
                const double roll = smoothstep(0.74, 1.0, rho);
                // The slope is gentle over the dome, 0.225 at half the radius, and rises to 3.65
                // at the rim, where the surface tilts by about 75 degrees.
                const double slope = 0.45 * rho + 3.2 * roll * roll;
                const Vec3 normal = normalised({slope * ux, slope * uy, 1.0});
                const Vec3 to_lamp = normalised({LAMP.x - px, LAMP.y - py, LAMP.z});
                // The direction halfway between lamp and viewer; the closer the normal lies to it,
                // the stronger the highlight (Blinn-Phong shading).
                const Vec3 half =
                    normalised({to_lamp.x + view.x, to_lamp.y + view.y, to_lamp.z + view.z});
                const double diffuse = std::max(0.0, dot(normal, to_lamp));
                const double nh = std::max(0.0, dot(normal, half));
                // Two highlights are added: a high power for a small bright glint and a low one
                // for a wide soft gloss.
                const double specular = 0.9 * std::pow(nh, 120.0) + 0.22 * std::pow(nh, 14.0);
                // Fill light bouncing from the lower right keeps the shadow side from going black.
                const double fill = std::max(0.0, dot(normal, normalised({0.6, 0.7, 0.4})));
                const Rgb pearl = pearl_colour(b, dx / b.radius, dy / b.radius, rho);
                // A constant part, the lamp and the fill light add up, then dim with the pool of
                // light. At least 45 percent remains, so distant buttons stay readable.
                const double lit = (0.12 + 0.76 * diffuse + 0.1 * fill) * (0.45 + 0.55 * pool);
                const double glint = specular * pool;
                Rgb cap{pearl.r * lit + glint, pearl.g * lit + glint * 0.97,
                        pearl.b * lit + glint * 0.9};
                // Near the rim the nacre shows a stronger play of colours.
                const double sheen = roll * 0.08;
                cap.r += sheen * std::cos(6.0 * ux + 1.0);
                cap.g += sheen * std::cos(6.0 * uy + 2.5);
                cap.b += sheen * std::cos(6.0 * (ux + uy) + 4.0);
                // Softens the edge over one pixel: the cap covers half at its radius and all from
                // half a pixel further in. Pixels outside the radius have already been handled as
                // the gap.
                const double coverage = clamp01(b.radius - d + 0.5);
                colour.r = mix(colour.r, cap.r, coverage);
                colour.g = mix(colour.g, cap.g, coverage);
                colour.b = mix(colour.b, cap.b, coverage);
            }
            sharp.at(x, y) = colour;
        }
    }

    // Depth of field: sharp around a focus band left of the middle, softer towards both ends.
    const std::array<double, 5> sigmas{0.0, 1.3, 2.6, 4.2, 6.2};
    // The index matches `sigmas`. Level 0 is the sharp picture itself, since gaussian_blur()
    // cannot work with a sigma of 0.
    std::vector<FloatImage> levels;
    levels.push_back(sharp);
    for (std::size_t i = 1; i < sigmas.size(); ++i) {
        // Each level starts from the sharp picture; blurring the previous level would add up to
        // more than the sigma listed.
        levels.push_back(gaussian_blur(sharp, sigmas[i]));
    }

    QImage image(width, height, QImage::Format_RGB32);
    // A generator of its own, so that a change in the number of buttons does not shift the film
    // grain.
    Random grain(4711);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one 32-bit QRgb for each pixel, which makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For a width of 1800 the focus lies at x 756. The distance reaches almost 1 at the
            // right edge but only 0.72 at the left.
            const double off_focus = std::abs(x - width * 0.42) / (width * 0.58);
            // The wanted blur runs from 0.4 in focus to 6.0, which stays below the largest sigma;
            // the left edge asks for about 3.74.
            const double wanted = 0.4 + 5.6 * std::pow(clamp01(off_focus), 1.6);
            std::size_t level = 0;
            // Finds the two levels around the wanted blur and stops early enough for level + 1 to
            // exist. For 3.74 it ends at level 2, and t becomes (3.74 - 2.6) / 1.6, about 0.71.
            while (level + 2 < sigmas.size() && sigmas[level + 1] < wanted) {
                ++level;
            }
            const double t =
                clamp01((wanted - sigmas[level]) / (sigmas[level + 1] - sigmas[level]));
            const Rgb& a = levels[level].at(x, y);
            const Rgb& b = levels[level + 1].at(x, y);
            Rgb c{mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};

            // Lens vignetting and film grain.
            const double vx = (x - width * 0.5) / (width * 0.5);
            const double vy = (y - height * 0.5) / (height * 0.5);
            // Darkens towards the borders, down to 1 - 0.22 - 0.16 = 0.62 in the corners.
            const double vignette = 1.0 - 0.22 * vx * vx - 0.16 * vy * vy;
            // Drawn once per pixel and shared by the three channels, so the grain is mainly a
            // change in brightness; the colour noise added in `finish` is much weaker.
            const double luma_noise = grain.gaussian() * 0.018;
            auto finish = [&](double v, double chroma) {
                v = v * vignette + luma_noise + chroma * 0.006;
                // The noise can push dark pixels below zero, and pow() of a negative number with a
                // fractional exponent is not a number.
                v = std::max(v, 0.0);
                // A filmic shoulder, so that glints roll off instead of clipping.
                if (v > 0.75) {
                    // Joins the straight part at 0.75 without a step or a kink and approaches 1
                    // without passing it: an input of 1.0 gives about 0.91.
                    v = 0.75 + 0.25 * (1.0 - std::exp(-(v - 0.75) / 0.25));
                }
                return static_cast<int>(std::lround(clamp01(std::pow(v, 1.0 / 1.15)) * 255.0));
            };
            line[x] = qRgb(finish(c.r, grain.gaussian()), finish(c.g, grain.gaussian()),
                           finish(c.b, grain.gaussian()));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// The metronome sounds: 44.1 kHz, 16-bit mono, starting at full attack on the first sample and
// fading to silence at the end.

constexpr int SAMPLE_RATE = 44100;

// A second-order filter that takes one sample per call and remembers the last two inputs and
// outputs. With the default coefficients it passes the signal through unchanged.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Lets a band around `frequency` through with gain 1 at its centre, about frequency / q wide:
    // 980 Hz with q 7 gives roughly 140 Hz. The frequency must lie between 0 and half the sample
    // rate, and q above 0.
    static Biquad band_pass(double frequency, double q) {
        const double w = 2 * pi * frequency / SAMPLE_RATE;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = alpha / a0;
        f.b1 = 0;
        f.b2 = -alpha / a0;
        f.a1 = -2 * std::cos(w) / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }

    // The default q gives the flattest pass band without a bump at the corner. The three b values
    // add up to zero, so a constant signal is blocked.
    static Biquad high_pass(double frequency, double q = std::numbers::sqrt2 / 2) {
        const double w = 2 * pi * frequency / SAMPLE_RATE;
        const double alpha = std::sin(w) / (2 * q);
        const double cw = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = (1 + cw) / 2 / a0;
        f.b1 = -(1 + cw) / a0;
        f.b2 = (1 + cw) / 2 / a0;
        f.a1 = -2 * cw / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }

    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values are overwritten first; the other order would copy the new sample into
        // both places.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Partial {
    double frequency;
    double amplitude;
    // The time after which the amplitude has fallen to 1/e, about 37 percent.
    double decay_seconds;
    double phase = 0.0; // 0: the mode starts at full swing on the very first sample
};

// Adds decaying cosine waves sample by sample. With a decay of 0.005 s, a partial is down to e to
// the power -12 after 0.06 s, so the short sounds end almost silent by themselves.
std::vector<double> damped_partials(int samples, const std::vector<Partial>& partials) {
    std::vector<double> out(samples, 0.0);
    for (const Partial& partial : partials) {
        for (int i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) / SAMPLE_RATE;
            out[i] += partial.amplitude * std::exp(-t / partial.decay_seconds) *
                      std::cos(2 * pi * partial.frequency * t + partial.phase);
        }
    }
    return out;
}

// The filter is passed by value, so each burst starts with an empty history. The result is added
// to what `out` already holds.
void add_noise_burst(std::vector<double>& out, Biquad filter, double amplitude,
                     double decay_seconds, std::uint64_t seed) {
    Random random(seed);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        // The noise is faded before it enters the filter, so a resonant filter goes on ringing
        // after the burst has died down.
        out[i] += amplitude * filter(random.symmetric() * std::exp(-t / decay_seconds));
    }
}

// Turns raw samples of any scale into a complete WAV file. The fade must not be longer than the
// sound, and at least one sample must differ from zero, because the peak is a divisor.
QByteArray finish_wav(std::vector<double> samples, double fade_seconds) {
    // Remove any DC drift (keeps the first sample as it is), fade to exact silence, then scale
    // the peak to -3 dBFS.
    double previous_in = 0;
    double previous_out = 0;
    for (double& s : samples) {
        // Passes on the changes between samples plus a slowly leaking sum of earlier output, so a
        // constant offset dies away.
        const double out = s - previous_in + 0.9985 * previous_out;
        previous_in = s;
        previous_out = out;
        s = out;
    }
    const int fade = static_cast<int>(fade_seconds * SAMPLE_RATE);
    const int count = static_cast<int>(samples.size());
    for (int i = 0; i < fade; ++i) {
        const double t = static_cast<double>(i + 1) / fade;
        // t reaches exactly 1 on the last sample, where the factor becomes 0.5 * (1 - 1) = 0; the
        // sound therefore ends without a click.
        samples[count - fade + i] *= 0.5 * (1 + std::cos(pi * t));
    }
    double peak = 0;
    for (const double s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    // Measured after the fade, so the peak is that of the finished sound. It ends up at about
    // 0.708 * 32767 = 23197, which leaves room in 16 bits for rounding.
    const double gain = std::pow(10.0, -3.0 / 20.0) * 32767.0 / peak;

    QByteArray pcm;
    for (const double s : samples) {
        const auto value = static_cast<std::int16_t>(std::lround(s * gain));
        put_u16(pcm, static_cast<std::uint16_t>(value));
    }
    QByteArray wav("RIFF");
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    put_u32(wav, 36 + static_cast<std::uint32_t>(pcm.size()));
    wav.append("WAVEfmt ");
    put_u32(wav, 16);
    put_u16(wav, 1); // PCM
    put_u16(wav, 1); // mono
    put_u32(wav, SAMPLE_RATE);
    // Bytes per second. This, the 2 bytes per sample and the 16 bits below have to agree with each
    // other and with the mono setting above.
    put_u32(wav, SAMPLE_RATE * 2);
    put_u16(wav, 2);
    put_u16(wav, 16);
    wav.append("data");
    put_u32(wav, static_cast<std::uint32_t>(pcm.size()));
    wav.append(pcm);
    return wav;
}

// Rounds to the nearest sample instead of cutting off: 0.13 s gives 5733.
int samples_for(double seconds) {
    return static_cast<int>(std::lround(seconds * SAMPLE_RATE));
}

QByteArray make_click() {
    // Bright and short: a high tick of metal-like modes over a snap of high-passed noise.
    std::vector<double> s = damped_partials(
        samples_for(0.06), {{2900, 0.8, 0.005}, {5100, 0.5, 0.0035}, {1750, 0.35, 0.008}});
    // The high-pass takes out the low part of the noise, and the burst fades within a few
    // milliseconds, so it sharpens the attack without adding a hiss.
    add_noise_burst(s, Biquad::high_pass(2500), 1.1, 0.0012, 7);
    return finish_wav(std::move(s), 0.02);
}

QByteArray make_woodblock() {
    // Hollow wooden knock: two damped body modes, a short upper mode for the wood's edge and
    // noise rung through a resonant band-pass.
    std::vector<double> s = damped_partials(
        samples_for(0.13), {{830, 1.0, 0.026}, {1170, 0.55, 0.017}, {2350, 0.2, 0.006}});
    // Centred between the two body modes at 830 and 1170 Hz. The narrow band removes most of the
    // noise, hence the large amplitude.
    add_noise_burst(s, Biquad::band_pass(980, 7), 2.6, 0.006, 13);
    add_noise_burst(s, Biquad::high_pass(3000), 0.25, 0.0008, 17);
    return finish_wav(std::move(s), 0.03);
}

QByteArray make_bell() {
    // Small bell: inharmonic partials after the classic bell spectrum (hum, prime, minor third,
    // fifth, nominal and above), the lower ones slowly decaying and slightly beating.
    // Spread phases keep the partials from piling up into one spike on the first sample.
    const double f = 1180.0;
    // The two lowest modes come in pairs 1.7 and 2.3 Hz apart, which swell against each other that
    // many times a second. Their decay times exceed the 0.4 s of sound, so the fade at the end is
    // what silences them.
    std::vector<double> s = damped_partials(samples_for(0.4), {{0.5 * f, 0.22, 0.9, 0.0},
                                                               {0.5 * f + 1.7, 0.08, 0.9, 1.1},
                                                               {1.0 * f, 0.6, 0.7, 0.4},
                                                               {1.0 * f + 2.3, 0.2, 0.7, 2.0},
                                                               {1.183 * f, 0.42, 0.5, 0.9},
                                                               {1.506 * f, 0.26, 0.38, 2.6},
                                                               {2.0 * f, 0.48, 0.32, 1.7},
                                                               {2.514 * f, 0.22, 0.2, 0.3},
                                                               {2.662 * f, 0.18, 0.17, 2.2},
                                                               {3.011 * f, 0.13, 0.12, 1.4},
                                                               {4.166 * f, 0.1, 0.07, 0.7},
                                                               {5.433 * f, 0.06, 0.045, 2.9}});
    add_noise_burst(s, Biquad::high_pass(3500), 0.5, 0.0015, 19);
    return finish_wav(std::move(s), 0.12);
}

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is created, because that is when Qt loads its platform
    // plugin. Without a display the tool can then still paint; a value already set by the caller
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    // The program's own name counts as the first argument, so one or two folders are accepted.
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: make_assets <asset folder> [<sound folder>]\n";
        return 2;
    }
    const QDir assets(args.at(1));
    const QDir sounds(args.size() == 3 ? args.at(2) : args.at(1));
    // mkpath() also creates missing parent folders and succeeds for a folder that already exists,
    // so a rerun is no error.
    if (!QDir().mkpath(assets.path()) || !QDir().mkpath(sounds.path())) {
        err << "cannot create the output folders\n";
        return 1;
    }

    QByteArray banner;
    {
        // The inner block closes the buffer before `banner` is used. If encoding fails, the array
        // may stay empty, which the loop below reports as a failed file.
        QBuffer buffer(&banner);
        buffer.open(QIODevice::WriteOnly);
        draw_banner(1800, 500).save(&buffer, "JPG", 86);
    }

    // All contents are produced before the first file is written, so no output is touched while
    // the slow drawing is still running.
    const std::vector<std::pair<QString, QByteArray>> files{
        {assets.filePath(QStringLiteral("taktstube.ico")),
         make_ico({16, 24, 32, 48, 64, 128, 256})},
        {assets.filePath(QStringLiteral("harmonica_keyboard_many_keys_banner.jpg")), banner},
        {sounds.filePath(QStringLiteral("click.wav")), make_click()},
        {sounds.filePath(QStringLiteral("woodblock.wav")), make_woodblock()},
        {sounds.filePath(QStringLiteral("bell.wav")), make_bell()},
    };
    for (const auto& [path, data] : files) {
        // Stops at the first failure; files written earlier in the list stay in place.
        if (data.isEmpty() || !write_file(path, data)) {
            err << "cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
