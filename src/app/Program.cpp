#include "app/Program.h"

#include "app/Globals.h"
#include "app/MainWindow.h"

#include "ui/Fonts.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

void prepareApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Corvala"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/corvala_64.png")));
    // The console speaks Chinese throughout: dates and sizes in Qt's dialogs too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtChinese(app);
    installConsoleFonts();
}

QTranslator* installQtChinese(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

namespace {
// Runs the exit clean-up however programEntry is left.
struct ExitCleanup {
    ~ExitCleanup() { releaseGlobals(); }
};
}

int programEntry(const Services& services, const QString& runDir)
{
    createGlobals(services);
    ExitCleanup cleanup;

    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(runDir, services);
    if (!window->start())
        return 0;
    QApplication::exec();
    window.reset();
    return 0;
}
