#include "ui/Fonts.h"

#include <QStringList>

namespace {
const QString kYaHei = QStringLiteral("微软雅黑");
const QString kSimSun = QStringLiteral("SimSun");
}

void installFontSubstitutes()
{
    static const bool installed = [] {
        const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"),
                                 QStringLiteral("WenQuanYi Micro Hei")};
        QFont::insertSubstitutions(kYaHei, cjk);
        QFont::insertSubstitutions(kSimSun, cjk);
        QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
        return true;
    }();
    (void)installed;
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
