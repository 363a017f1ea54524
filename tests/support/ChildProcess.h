#pragma once
// Routines that a test runs in a process of its own: the test program is started again with
// CORVALA_TEST_CHILD naming the routine, which then runs instead of the tests; what it returns is
// the process's exit code. For what a test must see from outside: a process killed midway, or
// the program run by a user who is not root.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A routine gets the arguments it was started with.
using ChildRoutine = std::function<int(const QStringList& args)>;

struct ChildRoutineRegistrar {
    ChildRoutineRegistrar(const QString& name, ChildRoutine routine);
};

// Called from main once the application exists: runs the routine the environment names and gives
// its result; -1 when the environment names none.
int runChildRoutineIfNamed();

// Sets up process to start the named routine with those arguments.
void prepareChild(QProcess& process, const QString& routine, const QStringList& args = {});
