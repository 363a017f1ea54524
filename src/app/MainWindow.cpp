#include "app/MainWindow.h"

#include "app/ToolbarNavigation.h"
#include "audio/MicrophoneRecording.h"
#include "music/MusicPanel.h"
#include "platform/DataStore.h"
#include "platform/Presenter.h"
#include "scripts/ScriptLibrary.h"
#include "shutdown/ScheduledShutdown.h"
#include "speech/SpeechBroadcast.h"

#include <QCloseEvent>

MainWindow::MainWindow(const QString& runDir, const Services& services, QWidget* parent)
    : QWidget(parent), runDir_(runDir), services_(services)
{
    buildForm();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildForm() {}
bool MainWindow::start() { return false; }
void MainWindow::finish() {}
void MainWindow::attachTooltips() {}
void MainWindow::layoutMainWindow() {}
void MainWindow::closeEvent(QCloseEvent* event)
{
    finish();
    event->accept();
}
