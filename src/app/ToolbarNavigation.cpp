#include "app/ToolbarNavigation.h"

#include "app/MainWindow.h"
#include "app/VoiceDownloadWindow.h"
#include "audio/AudioConvertWindow.h"
#include "platform/Presenter.h"
#include "ui/Controls.h"

#include <QTabWidget>

ToolbarNavigation::ToolbarNavigation(MainWindow& window) : w(window) {}

void ToolbarNavigation::onEntryClicked(int index)
{
    // The clicked entry alone carries the pressed mark, whatever it does.
    const int count = w.工具条1->entryCount();
    for (int i = 0; i < count; ++i)
        w.工具条1->setPressed(i, false);
    w.工具条1->setPressed(index, true);

    if (index >= 0 && index <= 2) {
        w.高级选择夹1->setCurrentIndex(index);
        return;
    }
    switch (index) {
    case 4: {
        AudioConvertWindow convert(w.services().presenter, &w);
        convert.exec();
        break;
    }
    case 8: {
        VoiceDownloadWindow voices(&w);
        voices.exec();
        break;
    }
    case 9:
        w.services().presenter->messageBox(&w, QStringLiteral("Corvala"), MessageInfo);
        break;
    default:
        // "混合音频" and "音频接龙" only move the mark.
        break;
    }
}
