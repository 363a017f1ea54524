/*
 * Keeps a table of named routines that registrars fill at start-up, runs the one the environment
 * names when the program starts as a child, and sets up a QProcess to start this same program as
 * that child.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QHash>

namespace {

const char kChildVariable[] = "CORVALA_TEST_CHILD";

QHash<QString, ChildRoutine>& routines()
{
    static QHash<QString, ChildRoutine> all;
    return all;
}

} // namespace

ChildRoutineRegistrar::ChildRoutineRegistrar(const QString& name, ChildRoutine routine)
{
    routines().insert(name, std::move(routine));
}

int runChildRoutineIfNamed()
{
    const QString name = qEnvironmentVariable(kChildVariable);
    // An unset variable and an empty one both mean the tests run.
    if (name.isEmpty())
        return -1;
    const auto routine = routines().constFind(name);
    if (routine == routines().constEnd())
        return 125;
    return (*routine)(QCoreApplication::arguments().mid(1));
}

void prepareChild(QProcess& process, const QString& routine, const QStringList& args)
{
    QProcessEnvironment env = process.processEnvironment();
    // A process with no environment set reports an empty one, so the system's is used as the base.
    if (env.isEmpty())
        env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), routine);
    process.setProcessEnvironment(env);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(args);
}
