#include "ui/Pictures.h"

#include <QFile>

// The pictures are compiled into the static core library; registering them here makes sure the
// linker keeps them.
static void registerPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(corvala);
        return true;
    }();
    (void)registered;
}

QByteArray pictureBytes(const QString& name)
{
    registerPictures();
    QFile file(QStringLiteral(":/pictures/%1.png").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
