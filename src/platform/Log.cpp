/*
 * Defines the program's logging categories, each enabled from warnings upward, and turns errno
 * values into readable text for log lines.
 */
#include "platform/Log.h"

#include <QString>

#include <cstring>

// QtWarningMsg lets warnings and above through by default, so debug and info stay silent unless
// logging rules enable them.
Q_LOGGING_CATEGORY(lcStore, "corvala.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSpeech, "corvala.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlayer, "corvala.player", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRecorder, "corvala.recorder", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConvert, "corvala.convert", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMusic, "corvala.music", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShutdown, "corvala.shutdown", QtWarningMsg)

QString errnoText(int error)
{
    // strerror writes in the locale's encoding, hence fromLocal8Bit.
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("reason not known");
}
