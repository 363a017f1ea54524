#pragma once
// The toolbar's click handling: the pressed mark, the three pages, the two tool windows and the
// about box.
#include "platform/Services.h"

#include <QObject>

class QTabWidget;
class QWidget;

class ToolBar;

// The controls the toolbar's handler works with.
struct ToolbarControls {
    QWidget* window = nullptr;  // what the tool windows and the about box show over
    ToolBar* 工具条1 = nullptr;
    QTabWidget* 高级选择夹1 = nullptr;
};

class ToolbarNavigation : public QObject {
    Q_OBJECT
public:
    // Connects the handler to the toolbar's entries.
    ToolbarNavigation(const ToolbarControls& controls, const Services& services);
    void onEntryClicked(int index);

private:
    ToolbarControls ui;
    Services services;
};
