#pragma once
// Program start-up and exit.
#include "platform/Services.h"

#include <QString>

// Loads the main window, runs the message loop until it is closed, and returns the exit code 0.
// A QApplication must exist. runDir is the folder of the data store and the music folder.
int programEntry(const Services& services, const QString& runDir);
