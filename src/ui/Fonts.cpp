#include "ui/Fonts.h"

#include <QApplication>
#include <QStringList>

namespace {
const QString kYaHei = QStringLiteral("微软雅黑");
const QString kSimSun = QStringLiteral("SimSun");
}

void installConsoleFonts()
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
        // The system's default face (DejaVu Sans here) holds no Chinese: every Chinese text in it
        // would be drawn from a fallback face found by a search of its own.
        QFont defaultFont(kSimSun);
        defaultFont.setPointSize(9);
        QApplication::setFont(defaultFont);
        return true;
    }();
    (void)installed;
}

QFont yaHeiFont(double points, bool italic)
{
    installConsoleFonts();
    QFont font(kYaHei);
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

QFont simSunFont(double points)
{
    installConsoleFonts();
    QFont font(kSimSun);
    font.setPointSizeF(points);
    return font;
}
