// Draws the console's pictures and writes them as PNG files into the folder given as the first
// argument (resources/pictures). The PNG files are kept in the repository; this program is their
// source. Build it on demand: cmake --build build --target draw_pictures
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, double w, double h)>;

// Each entry pairs an output file name and a pixel size with the function that draws it; main
// passes the size as doubles, so every shape below is laid out as fractions of width and height
// and scales with the entry's size.
struct Picture {
    const char* name;
    int width;
    int height;
    Draw draw;
};

// The shared palette; the lighter and darker shades used for outlines and gradients are derived
// from these at each use rather than kept as constants of their own.
const QColor kBlue(0x1e, 0x78, 0xd7);
const QColor kDarkBlue(0x10, 0x4f, 0x9c);
const QColor kRed(0xd9, 0x26, 0x26);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kOrange(0xf2, 0x8c, 0x1c);
const QColor kYellow(0xf5, 0xc5, 0x42);
const QColor kGrey(0x8a, 0x8f, 0x96);

// A disc filling the picture, with a light top for a little depth.
void disc(QPainter& p, double w, double h, const QColor& colour)
{
    // The highlight sits above and left of centre: at 24 × 24 the gradient centre is (9.6, 7.2)
    // with radius 16.8, so the disc fades from the lightened colour there to the darkened one at
    // its far edge.
    QRadialGradient shade(w * 0.4, h * 0.3, w * 0.7);
    shade.setColorAt(0, colour.lighter(135));
    shade.setColorAt(1, colour.darker(110));
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(shade);
    // Inset by 1 pixel on every side so the 1-pixel outline stays inside the image; at 24 × 24 the
    // ellipse spans 1 to 23 on both axes.
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
}

QPolygonF triangle(double left, double top, double right, double bottom)
{
    // Points right: a vertical left edge from top to bottom and the tip at the right, halfway
    // down. For play at 24 × 24 that is (9.12, 6.48), (18.24, 12) and (9.12, 17.52).
    return QPolygonF({QPointF(left, top), QPointF(right, (top + bottom) / 2), QPointF(left, bottom)});
}

void play(QPainter& p, double w, double h)
{
    disc(p, w, h, kBlue);
    // No pen, so the white shape has no outline crossing the disc's shading.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(triangle(w * 0.38, h * 0.27, w * 0.76, h * 0.73));
}

void pauseBars(QPainter& p, double w, double h)
{
    // No disc behind this one; the two bars are at 4.8–10.08 and 13.92–19.2 across a 24-pixel
    // picture, leaving a gap in the middle.
    p.setPen(QPen(kRed.darker(130), 1));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(w * 0.2, h * 0.12, w * 0.22, h * 0.76), 2, 2);
    p.drawRoundedRect(QRectF(w * 0.58, h * 0.12, w * 0.22, h * 0.76), 2, 2);
}

void resume(QPainter& p, double w, double h)
{
    disc(p, w, h, kOrange);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The bar ends at 0.40 of the width and the triangle starts at 0.46, which keeps a gap between
    // them.
    p.drawRect(QRectF(w * 0.28, h * 0.28, w * 0.12, h * 0.44));
    p.drawPolygon(triangle(w * 0.46, h * 0.28, w * 0.76, h * 0.72));
}

void stop(QPainter& p, double w, double h)
{
    disc(p, w, h, kGreen);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xf4, 0xf0));
    p.drawRoundedRect(QRectF(w * 0.32, h * 0.32, w * 0.36, h * 0.36), 1.5, 1.5);
}

// Drawn at 22 × 23, so each axis scales on its own and the picture is not square.
void exportMp3(QPainter& p, double w, double h)
{
    // A beamed pair of notes.
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(w * 0.08, h * 0.66, w * 0.34, h * 0.26));
    p.drawEllipse(QRectF(w * 0.56, h * 0.56, w * 0.34, h * 0.26));
    // Each stem sits at the right side of its note head; the two stems' tops, at 0.14 and 0.06 of
    // the height, lie under the beam drawn next.
    p.drawRect(QRectF(w * 0.32, h * 0.14, w * 0.09, h * 0.66));
    p.drawRect(QRectF(w * 0.80, h * 0.06, w * 0.09, h * 0.64));
    // The beam's corners start at the first stem's top-left and slope up to the second stem's
    // right edge, so both stems join it.
    QPolygonF beam({QPointF(w * 0.32, h * 0.14), QPointF(w * 0.89, h * 0.04),
                    QPointF(w * 0.89, h * 0.20), QPointF(w * 0.32, h * 0.30)});
    p.drawPolygon(beam);
}

void microphone(QPainter& p, double w, double h, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(w * 0.36, h * 0.06, w * 0.28, h * 0.50), w * 0.14, w * 0.14);
    // qMax keeps the stand at least 1.5 pixels thick; 0.07 of the width gives 1.68 at 24 pixels
    // and 2.24 at 32.
    QPen stand(colour.darker(120), qMax(1.5, w * 0.07));
    stand.setCapStyle(Qt::RoundCap);
    p.setPen(stand);
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock; starting
    // at 180° and sweeping 180° gives the lower half, a cradle under the capsule.
    p.drawArc(QRectF(w * 0.24, h * 0.22, w * 0.52, h * 0.48), 180 * 16, 180 * 16);
    // The post starts at 0.70 of the height, where the arc's rectangle (0.22 + 0.48) ends, and
    // runs down to just above the base at 0.88.
    p.drawLine(QPointF(w * 0.5, h * 0.70), QPointF(w * 0.5, h * 0.86));
    p.drawLine(QPointF(w * 0.32, h * 0.88), QPointF(w * 0.68, h * 0.88));
}

void record(QPainter& p, double w, double h)
{
    microphone(p, w, h, kBlue);
}

void recording(QPainter& p, double w, double h)
{
    // A glossy red ball.
    QRadialGradient ball(w * 0.38, h * 0.34, w * 0.62);
    // Three stops: a pale highlight, the plain red by 0.35 of the radius, then a deep red at the
    // rim.
    ball.setColorAt(0, QColor(0xff, 0x9a, 0x9a));
    ball.setColorAt(0.35, kRed);
    ball.setColorAt(1, kRed.darker(170));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QRectF(1.5, 1.5, w - 3, h - 3));
    // A translucent white ellipse over the upper left gives the ball its gloss.
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(w * 0.26, h * 0.16, w * 0.30, h * 0.18));
}

void folder(QPainter& p, double w, double h)
{
    p.setPen(QPen(kYellow.darker(150), 1));
    p.setBrush(kYellow.darker(110));
    // The back panel with its tab: along the tab's top, down a short slope, then round the back
    // wall; drawn first so the front flap covers its lower part.
    QPainterPath back;
    back.moveTo(w * 0.06, h * 0.22);
    back.lineTo(w * 0.36, h * 0.22);
    back.lineTo(w * 0.44, h * 0.32);
    back.lineTo(w * 0.84, h * 0.32);
    back.lineTo(w * 0.84, h * 0.86);
    back.lineTo(w * 0.06, h * 0.86);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kYellow);
    // The front flap is a trapezoid leaning right, its top edge at 0.44 of the height running
    // further right than its bottom, and in the plain yellow so it reads lighter than the back.
    p.drawPolygon(QPolygonF({QPointF(w * 0.18, h * 0.44), QPointF(w * 0.96, h * 0.44),
                             QPointF(w * 0.84, h * 0.86), QPointF(w * 0.06, h * 0.86)}));
}

void importText(QPainter& p, double w, double h)
{
    folder(p, w, h);
    // A green arrow into the folder.
    QPen arrow(kGreen, qMax(2.0, w * 0.1));
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(w * 0.55, h * 0.04), QPointF(w * 0.55, h * 0.56));
    // The head's point is at 0.58 of the height, just below where the shaft ends at 0.56.
    p.drawPolyline(QPolygonF({QPointF(w * 0.38, h * 0.40), QPointF(w * 0.55, h * 0.58),
                              QPointF(w * 0.72, h * 0.40)}));
}

void addMusic(QPainter& p, double w, double h)
{
    // The grey pen straddles the ellipse's edge, so half its 2.88-pixel width at 32 pixels falls
    // outside the ellipse, whose edge is 2.56 pixels in; the ring still stays inside the image.
    p.setPen(QPen(kGrey, w * 0.09));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(w * 0.08, h * 0.08, w * 0.84, h * 0.84));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // Two centred bars make the plus: at 32 pixels the upright spans 13.44–18.56 across and
    // 7.68–24.32 down, and the crossbar the same turned.
    p.drawRect(QRectF(w * 0.42, h * 0.24, w * 0.16, h * 0.52));
    p.drawRect(QRectF(w * 0.24, h * 0.42, w * 0.52, h * 0.16));
}

void deleteMusic(QPainter& p, double w, double h)
{
    disc(p, w, h, kRed);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A centred minus on a picture 30 × 31; 0.22 + 0.56 / 2 and 0.42 + 0.16 / 2 both come to the
    // middle.
    p.drawRect(QRectF(w * 0.22, h * 0.42, w * 0.56, h * 0.16));
}

void clearList(QPainter& p, double w, double h)
{
    // A blue waste bin: lid, handle and a ribbed body.
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(w * 0.16, h * 0.18, w * 0.68, h * 0.1));
    // The handle sits on top of the lid: it runs from 0.08 to 0.18 of the height, where the lid
    // begins.
    p.drawRect(QRectF(w * 0.40, h * 0.08, w * 0.20, h * 0.10));
    // The body narrows from 0.22–0.78 of the width at its top to 0.28–0.72 at its bottom.
    p.drawPolygon(QPolygonF({QPointF(w * 0.22, h * 0.30), QPointF(w * 0.78, h * 0.30),
                             QPointF(w * 0.72, h * 0.92), QPointF(w * 0.28, h * 0.92)}));
    p.setPen(QPen(Qt::white, qMax(1.5, w * 0.05)));
    for (double x : {0.38, 0.5, 0.62})
        p.drawLine(QPointF(w * x, h * 0.40), QPointF(w * x, h * 0.82));
}

void chevron(QPainter& p, double w, double h, bool up)
{
    // At 32 pixels the stroke is 5.76 wide; round caps and joins soften the chevron's ends and
    // point.
    QPen pen(kBlue, w * 0.18);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The two directions mirror each other about the middle: 0.28 and 0.68 become 1 − 0.28 and 1 −
    // 0.68.
    const double tip = up ? 0.28 : 0.72;
    const double ends = up ? 0.68 : 0.32;
    p.drawPolyline(QPolygonF({QPointF(w * 0.18, h * ends), QPointF(w * 0.5, h * tip),
                              QPointF(w * 0.82, h * ends)}));
}

void moveUp(QPainter& p, double w, double h) { chevron(p, w, h, true); }
void moveDown(QPainter& p, double w, double h) { chevron(p, w, h, false); }

// Toolbar pictures: one rounded tile each, in the colour of its entry.
void tile(QPainter& p, double w, double h, const QColor& colour)
{
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, colour.lighter(130));
    shade.setColorAt(1, colour.darker(115));
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(shade);
    // The inset and the corner radius are fixed pixel counts, not fractions; appIcon scales the
    // whole painter, so its tile keeps the same proportions at every size.
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 6, 6);
}

void toolbarLive(QPainter& p, double w, double h)
{
    tile(p, w, h, kBlue);
    // The same microphone as record, drawn in white over the blue tile.
    microphone(p, w, h, Qt::white);
}

void toolbarScripts(QPainter& p, double w, double h)
{
    tile(p, w, h, kGreen);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w * 0.24, h * 0.16, w * 0.52, h * 0.68));
    p.setPen(QPen(kGreen.darker(120), 1.5));
    for (double y : {0.32, 0.44, 0.56, 0.68})
        p.drawLine(QPointF(w * 0.32, h * y), QPointF(w * 0.68, h * y));
}

void toolbarSettings(QPainter& p, double w, double h)
{
    tile(p, w, h, kGrey);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(w / 2, h / 2);
    // Eight ticks, 45° apart, each from 0.22 to 0.32 of the height out from the centre; save and
    // restore undo the translate and rotate, so each rotation starts from the plain picture and
    // none add up.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, -h * 0.22), QPointF(0, -h * 0.32));
        p.restore();
    }
    // No brush, so the white pen still set above draws the middle ring hollow.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, w * 0.16, h * 0.16);
}

void toolbarConvert(QPainter& p, double w, double h)
{
    tile(p, w, h, kOrange);
    QPen pen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Two arrows: the upper one points right at 0.36 of the height, the lower one left at 0.64.
    p.drawLine(QPointF(w * 0.22, h * 0.36), QPointF(w * 0.74, h * 0.36));
    p.drawPolyline(QPolygonF({QPointF(w * 0.62, h * 0.24), QPointF(w * 0.76, h * 0.36),
                              QPointF(w * 0.62, h * 0.48)}));
    p.drawLine(QPointF(w * 0.78, h * 0.64), QPointF(w * 0.26, h * 0.64));
    p.drawPolyline(QPolygonF({QPointF(w * 0.38, h * 0.52), QPointF(w * 0.24, h * 0.64),
                              QPointF(w * 0.38, h * 0.76)}));
}

void toolbarMix(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x8e, 0x44, 0xad));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Three slider tracks with their knobs at different heights; xs and knobs are read together by
    // index.
    const double xs[] = {0.3, 0.5, 0.7};
    const double knobs[] = {0.62, 0.34, 0.52};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(w * xs[i], h * 0.2), QPointF(w * xs[i], h * 0.8));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(w * xs[i], h * knobs[i]), w * 0.06, h * 0.06);
    }
}

void toolbarChain(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x16, 0xa0, 0x85));
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    // Two rounded links overlapping between 0.44 and 0.56 of the width; a radius of 0.14 of the
    // height is half their 0.28 height, so their ends are fully round.
    p.drawRoundedRect(QRectF(w * 0.14, h * 0.36, w * 0.42, h * 0.28), h * 0.14, h * 0.14);
    p.drawRoundedRect(QRectF(w * 0.44, h * 0.36, w * 0.42, h * 0.28), h * 0.14, h * 0.14);
}

void toolbarVoices(QPainter& p, double w, double h)
{
    tile(p, w, h, kRed);
    QPen pen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(w * 0.5, h * 0.18), QPointF(w * 0.5, h * 0.6));
    p.drawPolyline(QPolygonF({QPointF(w * 0.34, h * 0.46), QPointF(w * 0.5, h * 0.62),
                              QPointF(w * 0.66, h * 0.46)}));
    p.drawLine(QPointF(w * 0.24, h * 0.78), QPointF(w * 0.76, h * 0.78));
}

void toolbarAbout(QPainter& p, double w, double h)
{
    tile(p, w, h, kDarkBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(w * 0.5, h * 0.27), w * 0.07, h * 0.07);
    p.drawRoundedRect(QRectF(w * 0.43, h * 0.40, w * 0.14, h * 0.40), 2, 2);
}

// The program's icon, for the desktop's menu and the window: a blue toolbar tile with a white
// microphone sending out sound. Drawn on the toolbar pictures' 32 × 32 grid and scaled, so every
// size has the same look.
void appIcon(QPainter& p, double w, double h)
{
    // Scaling first puts every later coordinate, pen width and the tile's fixed inset and radius
    // on a 32-unit grid: a factor of 8 at 256 pixels and 2 at 64.
    p.scale(w / 32.0, h / 32.0);
    tile(p, 32, 32, kBlue);
    // Applied after the tile, so only the microphone and its waves move 2 units right.
    p.translate(2, 0);
    // The microphone, left of the middle.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A radius of 3.5 is half the capsule's width of 7, so its ends are round.
    p.drawRoundedRect(QRectF(6.5, 4, 7, 13), 3.5, 3.5);
    QPen stand(Qt::white, 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(stand);
    p.setBrush(Qt::NoBrush);
    // The cradle is the lower half of a circle centred at (10, 14) with radius 6; its bottom at 20
    // is where the post starts.
    p.drawArc(QRectF(4, 8, 12, 12), 180 * 16, 180 * 16);
    p.drawLine(QPointF(10, 20), QPointF(10, 24.5));
    p.drawLine(QPointF(6, 25.5), QPointF(14, 25.5));
    // The sound it sends out, to the right.
    const QPointF mouth(10, 11);
    for (int i = 0; i < 2; ++i) {
        // Radii of 9.5 and 14 units; each arc runs from 32° below to 32° above the horizontal, and
        // the outer one is drawn a little translucent. The outer reaches x = 24, or 26 after the
        // shift, inside the 32-unit tile.
        const double r = 9.5 + 4.5 * i;
        QPen wave(QColor(255, 255, 255, i == 0 ? 255 : 200), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(wave);
        p.drawArc(QRectF(mouth.x() - r, mouth.y() - r, 2 * r, 2 * r), -32 * 16, 64 * 16);
    }
}

// The media player bar's buttons: flat dark glyphs on no ground, 16 pixels square.
const QColor kGlyph(0x3a, 0x3f, 0x45);

void glyphTriangle(QPainter& p, double left, double right, double h, bool pointsRight)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // 0.19 and 0.81 of the height are also the top and bottom of the pause bars and of the bars
    // beside previous and next, so all the bar's glyphs share one height.
    const double top = h * 0.19, bottom = h * 0.81;
    if (pointsRight)
        p.drawPolygon(triangle(left, top, right, bottom));
    else
        p.drawPolygon(QPolygonF({QPointF(right, top), QPointF(left, (top + bottom) / 2), QPointF(right, bottom)}));
}

void barPlay(QPainter& p, double w, double h) { glyphTriangle(p, w * 0.28, w * 0.8, h, true); }

void barPause(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRect(QRectF(w * 0.25, h * 0.19, w * 0.18, h * 0.62));
    p.drawRect(QRectF(w * 0.57, h * 0.19, w * 0.18, h * 0.62));
}

void barStop(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRect(QRectF(w * 0.22, h * 0.22, w * 0.56, h * 0.56));
}

void barPrevious(QPainter& p, double w, double h)
{
    glyphTriangle(p, w * 0.3, w * 0.82, h, false);
    // Relies on glyphTriangle having left no pen and the glyph brush set; the bar spans 0.16–0.29
    // of the width, just left of the triangle's edge at 0.30.
    p.drawRect(QRectF(w * 0.16, h * 0.19, w * 0.13, h * 0.62));
}

void barNext(QPainter& p, double w, double h)
{
    glyphTriangle(p, w * 0.18, w * 0.7, h, true);
    // The bar starts at 0.71, just right of the triangle's tip at 0.70.
    p.drawRect(QRectF(w * 0.71, h * 0.19, w * 0.13, h * 0.62));
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QGuiApplication is built, since that is when Qt picks its platform; the
    // offscreen one lets the program run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built; a missing folder ends the run with 2, no pictures
    // drawn.
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_pictures <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; its result is not checked, so a folder that
    // cannot be made shows up as failed saves below.
    QDir().mkpath(folder);

    // Each name becomes a file name; the last two entries draw the same picture at 256 and at 64
    // pixels.
    const Picture pictures[] = {
        {"play", 24, 24, play},
        {"pause", 24, 24, pauseBars},
        {"resume", 24, 24, resume},
        {"stop", 24, 24, stop},
        {"export_mp3", 22, 23, exportMp3},
        {"record", 24, 24, record},
        {"recording", 24, 24, recording},
        {"import", 24, 24, importText},
        {"add_music", 32, 32, addMusic},
        {"delete_music", 30, 31, deleteMusic},
        {"clear_list", 32, 32, clearList},
        {"move_up", 32, 32, moveUp},
        {"move_down", 32, 32, moveDown},
        {"toolbar_live", 32, 32, toolbarLive},
        {"toolbar_scripts", 32, 32, toolbarScripts},
        {"toolbar_settings", 32, 32, toolbarSettings},
        {"toolbar_convert", 32, 32, toolbarConvert},
        {"toolbar_mix", 32, 32, toolbarMix},
        {"toolbar_chain", 32, 32, toolbarChain},
        {"toolbar_voices", 32, 32, toolbarVoices},
        {"toolbar_about", 32, 32, toolbarAbout},
        {"bar_play", 16, 16, barPlay},
        {"bar_pause", 16, 16, barPause},
        {"bar_stop", 16, 16, barStop},
        {"bar_previous", 16, 16, barPrevious},
        {"bar_next", 16, 16, barNext},
        {"corvala_256", 256, 256, appIcon},
        {"corvala_64", 64, 64, appIcon},
    };
    int failures = 0;
    for (const Picture& picture : pictures) {
        // A new QImage's pixels are not set, so it is filled transparent first; anything a picture
        // leaves undrawn stays transparent in the PNG.
        QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter, picture.width, picture.height);
        // Painting is ended before the image is saved.
        painter.end();
        // For example, an output folder "out" and the entry "play" give "out/play.png".
        const QString path = folder + QLatin1Char('/') + QLatin1String(picture.name) + ".png";
        // A failed save is reported and counted, and the remaining pictures are still drawn.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    // Exits with 1 if any picture could not be written, otherwise 0.
    return failures == 0 ? 0 : 1;
}
