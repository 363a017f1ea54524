// A second yardstick for start-up: a window of the console's size in the console's faces, showing
// nothing but the console's welcome text in an editor where the console has its script editor
// (with --empty, not even that). What it takes over the minimal window is what the console's size
// and Chinese text cost before any of its controls, its store or its sound.
#include "app/WelcomeText.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installConsoleFonts();
    QWidget window;
    window.setFont(yaHeiFont(12));
    window.setFixedSize(1206, 730);
    if (!QCoreApplication::arguments().contains(QStringLiteral("--empty"))) {
        auto* editor = new QPlainTextEdit(&window);
        editor->setGeometry(120, 170, 756, 480);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor->setPlainText(welcomeText());
    }
    window.show();
    return QApplication::exec();
}
