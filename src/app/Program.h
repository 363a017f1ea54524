#pragma once
// Program start-up and exit.
#include "platform/Services.h"

#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

// Readies the application for the console: its name, its icon, and Qt's own texts in Chinese
// (message box buttons, file dialog labels and prompts), whatever the machine's locale. main()
// calls it right after making the application.
void prepareApplication(QApplication& app);
// Loads and installs Qt's Chinese translation of its own texts; gives the installed translator
// (owned by app) or nullptr when the translation is not installed on this machine.
QTranslator* installQtChinese(QCoreApplication& app);

// Loads the main window, runs the message loop until it is closed, and returns the exit code 0.
// A QApplication must exist. runDir is the folder of the data store and the music folder.
int programEntry(const Services& services, const QString& runDir);
