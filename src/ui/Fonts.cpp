#include "ui/Fonts.h"

#include <QApplication>
#include <QStringList>

namespace {
const QString kYaHei = QStringLiteral("微软雅黑");
const QString kSimSun = QStringLiteral("SimSun");
}

void installFontSubstitutes()
{
    static const bool installed = [] {
        // WenQuanYi Micro Hei first: a Hei face drawn after 微软雅黑, in TrueType outlines that
        // open in about a millisecond, with no bold face of its own (bold is drawn from the
        // regular). Noto Sans CJK's CFF faces take tens of milliseconds to open, and a second
        // face for bold, which the window's group titles and list headers ask for.
        const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Sans CJK SC")};
        QFont::insertSubstitutions(kYaHei, cjk);
        QFont::insertSubstitutions(kSimSun, cjk);
        QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
        return true;
    }();
    (void)installed;
}

void installConsoleFonts()
{
    installFontSubstitutes();
    // The system's default face (DejaVu Sans here) holds no Chinese: every Chinese text in it
    // would be drawn from a fallback face found by a search of its own.
    QApplication::setFont(simSunFont(9));
}

QFont yaHeiFont(double points, bool italic)
{
    installFontSubstitutes();
    QFont font(kYaHei);
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

QFont simSunFont(double points)
{
    installFontSubstitutes();
    QFont font(kSimSun);
    font.setPointSizeF(points);
    return font;
}
