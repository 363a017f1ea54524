#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutes()
{
    static const bool installed = [] {
        const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"),
                                 QStringLiteral("WenQuanYi Micro Hei")};
        QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), cjk);
        QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
        return true;
    }();
    (void)installed;
}
