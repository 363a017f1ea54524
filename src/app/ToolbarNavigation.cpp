#include "app/ToolbarNavigation.h"

#include "app/VoiceDownloadWindow.h"
#include "audio/AudioConvertWindow.h"
#include "platform/Presenter.h"
#include "ui/Controls.h"

#include <QTabWidget>

ToolbarNavigation::ToolbarNavigation(const ToolbarControls& controls, const Services& services)
    : ui(controls), services(services)
{
    connect(ui.工具条1, &ToolBar::entryClicked, this, [this](int index) { onEntryClicked(index); });
}

void ToolbarNavigation::onEntryClicked(int index)
{
    // The clicked entry alone carries the pressed mark, whatever it does.
    const int count = ui.工具条1->entryCount();
    for (int i = 0; i < count; ++i)
        ui.工具条1->setPressed(i, false);
    ui.工具条1->setPressed(index, true);

    if (index >= 0 && index <= 2) {
        ui.高级选择夹1->setCurrentIndex(index);
        return;
    }
    switch (index) {
    case 4: {
        AudioConvertWindow convert(services.presenter, ui.window);
        convert.exec();
        break;
    }
    case 8: {
        VoiceDownloadWindow voices(ui.window);
        voices.exec();
        break;
    }
    case 9:
        services.presenter->messageBox(ui.window, QStringLiteral("Corvala"), MessageInfo);
        break;
    default:
        // "混合音频" and "音频接龙" only move the mark.
        break;
    }
}
