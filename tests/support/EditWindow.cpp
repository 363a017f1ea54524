/*
 * While trigger runs, a single-shot timer polls every 10 ms, for up to 100 tries, for a
 * ScriptEditWindow as the active modal widget. Once it finds one, it runs inside once and closes
 * the window if it is still visible.
 */
#include "support/EditWindow.h"

#include "scripts/ScriptEditWindow.h"

#include <QApplication>
#include <QTimer>

bool duringEditWindow(const std::function<void()>& trigger, const std::function<void(ScriptEditWindow&)>& inside)
{
    bool opened = false;
    int tries = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<ScriptEditWindow*>(QApplication::activeModalWidget());
        if (!window) {
            if (++tries < 100)
                timer.start(10);
            return;
        }
        opened = true;
        inside(*window);
        if (window->isVisible())
            window->close();
    });
    timer.start(0);
    trigger();
    return opened;
}
