#include "app/VoiceDownloadWindow.h"

#include "app/Fonts.h"
#include "app/VoiceLinks.h"

#include <QFont>
#include <QLabel>
#include <QRegularExpression>

namespace {

QLabel* placeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                   int width)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, width, 24);
    return label;
}

QLabel* placeLink(QWidget* parent, const QString& name, const char* address, int top)
{
    const QString href = QString::fromUtf8(address).toHtmlEscaped();
    QLabel* link = placeLabel(
        parent, name,
        QStringLiteral("<a href=\"%1\" style=\"text-decoration: underline;\">点击下载</a>").arg(href),
        136, top, 104);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

} // namespace

VoiceDownloadWindow::VoiceDownloadWindow(QWidget* parent) : QDialog(parent)
{
    installFontSubstitutes();
    setObjectName(QStringLiteral("VoiceDownloadWindow"));
    setWindowTitle(QStringLiteral("人声下载"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    setFont(font);
    setFixedSize(261, 173);

    标签1 = placeLabel(this, QStringLiteral("标签1"), QStringLiteral("中文清晰女声1："), 8, 8, 128);
    超级链接框1 = placeLink(this, QStringLiteral("超级链接框1"), kVoiceLinkMandarin1, 8);
    标签2 = placeLabel(this, QStringLiteral("标签2"), QStringLiteral("中文清晰女声2："), 8, 40, 128);
    超级链接框2 = placeLink(this, QStringLiteral("超级链接框2"), kVoiceLinkMandarin2, 40);
    标签3 = placeLabel(this, QStringLiteral("标签3"), QStringLiteral("中文清晰女声3："), 8, 72, 128);
    超级链接框3 = placeLink(this, QStringLiteral("超级链接框3"), kVoiceLinkMandarin3, 72);
    标签4 = placeLabel(this, QStringLiteral("标签4"), QStringLiteral("粤语女声："), 24, 104, 80);
    超级链接框4 = placeLink(this, QStringLiteral("超级链接框4"), kVoiceLinkCantonese, 104);
}

QString VoiceDownloadWindow::linkAddress(const QLabel* link)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = href.match(link ? link->text() : QString());
    return match.hasMatch() ? match.captured(1) : QString();
}
