#include "app/Pictures.h"

#include <QFile>

QByteArray pictureBytes(const QString& name)
{
    QFile file(QStringLiteral(":/pictures/%1.png").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
