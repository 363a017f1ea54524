#pragma once
// The console's global state, alive from start to exit, through which the handlers of different
// parts of the program share what they must.
#include <QDateTime>
#include <QString>

class MediaController;
class SpeechEngine;

struct AppState {
    QString musicFolder;                         // run directory + "/BKMusic/"
    MediaController* mediaController = nullptr;  // owned
    QString editMode;                            // "添加" or "修改"
    SpeechEngine* speechEngine = nullptr;        // owned
    int editRow = 0;
    QString editOldTitle;
    int isSpeaking = 0;
    QString spokenText;
    QDateTime shutdownAt;
    int isRecording = 0;
    int isPaused = 0;
};

AppState& appState();
