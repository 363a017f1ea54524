#pragma once
// The text the script editor holds when the console starts. Depends on Qt Core alone, so that
// the start-up benchmark's yardstick window can show the very same text.
#include <QLatin1Char>
#include <QString>
#include <QStringList>

// The editor's content at start: a short tour of what the console does.
inline QString welcomeText()
{
    const QStringList lines = {
        QStringLiteral("您好，欢迎使用Corvala，本播音系统具有以下功能："),
        QStringLiteral("1，win7及以上系统内置人声引擎，无需单独下载即可体验本软件。"),
        QStringLiteral("2，可以朗读任意的中文、英文、韩文、日文等文字内容，效果清晰、流畅、自然。"),
        QStringLiteral("3，支持文稿语音播放，暂停及停止功能。"),
        QStringLiteral("4，背景音乐可以自由更换、让朗读效果更具特色。"),
        QStringLiteral("5，支持文稿数据导出为mp3音频文件。"),
        QStringLiteral("6，支持录音功能。"),
        QStringLiteral("7，支持文本文件的导入。"),
        QStringLiteral("8，支持文稿循环朗读功能。"),
        QStringLiteral("9，支持气氛背景音乐循环播放。"),
        QStringLiteral("10，支持文稿维护功能。"),
        QStringLiteral("11，支持定时关机功能。"),
        QStringLiteral("12，支持语速与音量自定义调节功能。"),
        QStringLiteral("13，支持常见音频转换功能。"),
        QStringLiteral("14，支持混合音频功能。"),
        QStringLiteral("15，支持音频接龙功能。"),
    };
    // The editor keeps line breaks as "\n"; that is what its content reads back as.
    return lines.join(QLatin1Char('\n'));
}
