#include "music/MusicPanel.h"

#include "app/MainWindow.h"

MusicPanel::MusicPanel(MainWindow& window) : w(window) {}

void MusicPanel::onListDoubleClicked() {}
void MusicPanel::onPanelStateChange(int) {}
void MusicPanel::onAddClicked() {}
void MusicPanel::onDeleteClicked() {}
void MusicPanel::onClearClicked() {}
void MusicPanel::moveTrack(int) {}
QString MusicPanel::durationText(double) { return QString(); }
