#pragma once
// The one object that fills the voice list, the accompaniment list, the music list view and the
// panel player's playlist. Its operations are defined beside the parts of the program they serve:
// loadVoices and selectVoice with the voice list, loadMusicLibrary and playFrom with the music
// library.
#include <QString>

class QComboBox;
class ListView;
class MediaPlayer;
class Presenter;
class QWidget;
class Recordset;

class MediaController {
public:
    MediaController() = default;
    MediaController(const MediaController&) = delete;
    MediaController& operator=(const MediaController&) = delete;

    void bindControls(QComboBox* voiceList, QComboBox* accompanimentList, ListView* musicList,
                      MediaPlayer* panelPlayer);
    // The recordset the music operations read through (the main window's 记录集1).
    void bindRecordset(Recordset* recordset) { this->recordset = recordset; }
    // Where the music operations show a message (a store that could not be read).
    void bindPresenter(Presenter* presenter, QWidget* window)
    {
        this->presenter = presenter;
        this->window = window;
    }

    void loadMusicLibrary();
    void loadVoices();
    bool selectVoice();
    void playFrom(int startRow, int playFlag);
    // Tells the operator that the music folder cannot be used (it is no folder, or it did not
    // take a track's file): once in a run, not again at every reload. False when it was told
    // before.
    bool reportMusicFolderFault();

    // Controls designated, not owned.
    QComboBox* voiceList = nullptr;
    QComboBox* accompanimentList = nullptr;
    ListView* musicList = nullptr;
    MediaPlayer* panelPlayer = nullptr;
    Recordset* recordset = nullptr;
    Presenter* presenter = nullptr;
    QWidget* window = nullptr;
    QString chosenVoiceName;
    bool musicFolderFaultReported = false;
};
