#include "shutdown/ScheduledShutdown.h"

#include "app/MainWindow.h"

ScheduledShutdown::ScheduledShutdown(MainWindow& window) : w(window) {}

void ScheduledShutdown::onSetClicked() {}
void ScheduledShutdown::onTick() {}
void ScheduledShutdown::onAllowClicked() {}
