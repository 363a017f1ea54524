// The smallest Qt Widgets program with a window: the yardstick for the console's own start-up,
// built in the same build and timed the same way by the benchmark.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Corvala"));
    window.resize(320, 120);
    window.show();
    return QApplication::exec();
}
