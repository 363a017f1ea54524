#include "app/VoiceDownloadWindow.h"

#include "app/VoiceLinks.h"
#include "ui/Fonts.h"
#include "ui/FormHelpers.h"

#include <QLabel>
#include <QRegularExpression>

namespace {

QLabel* placeLink(QWidget* parent, const QString& name, const char* address, int top)
{
    return form::link(parent, name, QStringLiteral("点击下载"), QString::fromUtf8(address), 136, top,
                      104, 24);
}

} // namespace

VoiceDownloadWindow::VoiceDownloadWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VoiceDownloadWindow"));
    setWindowTitle(QStringLiteral("人声下载"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFont(yaHeiFont(12));
    setFixedSize(261, 173);

    标签1 = form::label(this, QStringLiteral("标签1"), QStringLiteral("中文清晰女声1："), 8, 8, 128, 24);
    超级链接框1 = placeLink(this, QStringLiteral("超级链接框1"), kVoiceLinkMandarin1, 8);
    标签2 = form::label(this, QStringLiteral("标签2"), QStringLiteral("中文清晰女声2："), 8, 40, 128, 24);
    超级链接框2 = placeLink(this, QStringLiteral("超级链接框2"), kVoiceLinkMandarin2, 40);
    标签3 = form::label(this, QStringLiteral("标签3"), QStringLiteral("中文清晰女声3："), 8, 72, 128, 24);
    超级链接框3 = placeLink(this, QStringLiteral("超级链接框3"), kVoiceLinkMandarin3, 72);
    标签4 = form::label(this, QStringLiteral("标签4"), QStringLiteral("粤语女声："), 24, 104, 80, 24);
    超级链接框4 = placeLink(this, QStringLiteral("超级链接框4"), kVoiceLinkCantonese, 104);
}

QString VoiceDownloadWindow::linkAddress(const QLabel* link)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = href.match(link ? link->text() : QString());
    return match.hasMatch() ? match.captured(1) : QString();
}
