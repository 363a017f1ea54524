#include "core/MediaController.h"

void MediaController::bindControls(QComboBox* voiceList, QComboBox* accompanimentList,
                                   ListView* musicList, MediaPlayer* panelPlayer)
{
    this->voiceList = voiceList;
    this->accompanimentList = accompanimentList;
    this->musicList = musicList;
    this->panelPlayer = panelPlayer;
}
