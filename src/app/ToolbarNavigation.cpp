#include "app/ToolbarNavigation.h"

#include "app/MainWindow.h"

ToolbarNavigation::ToolbarNavigation(MainWindow& window) : w(window) {}

void ToolbarNavigation::onEntryClicked(int) {}
