#pragma once
// The console's diagnostics: one logging category for each part of the program. Warnings (every
// failure, with its reason) are on by default and go to standard error, which is the journal when
// the console is started from the desktop's menu; the debug detail is switched on with
// QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="corvala.*.debug=true".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)     // corvala.store: the data store
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)    // corvala.speech: the speech engine and the broadcast
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)    // corvala.player: the media players
Q_DECLARE_LOGGING_CATEGORY(lcRecorder)  // corvala.recorder: the microphone recorder
Q_DECLARE_LOGGING_CATEGORY(lcConvert)   // corvala.convert: the audio converter
Q_DECLARE_LOGGING_CATEGORY(lcMusic)     // corvala.music: the music library and its folder
Q_DECLARE_LOGGING_CATEGORY(lcShutdown)  // corvala.shutdown: the scheduled shutdown

class QString;
// The system's words for an errno value, for the log ("reason not known" for 0).
QString errnoText(int error);
