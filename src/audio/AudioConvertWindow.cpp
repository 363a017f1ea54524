#include "audio/AudioConvertWindow.h"

AudioConvertWindow::AudioConvertWindow(Presenter*, QWidget* parent) : QDialog(parent) {}
AudioConvertWindow::~AudioConvertWindow() = default;
