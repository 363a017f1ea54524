#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/SpeechEngine.h"

#include <QComboBox>

// Appends every installed voice to the voice list, in the engine's order. The list is not emptied
// first, no item is made current and the engine's voice is left as it was.
void MediaController::loadVoices()
{
    const QStringList voices = appState().speechEngine->listVoices();
    for (const QString& voice : voices)
        voiceList->addItem(voice);
}

// Makes the voice list's current entry the engine's voice. Every choice is handed on, also one
// equal to the voice already held.
bool MediaController::selectVoice()
{
    const int index = voiceList->currentIndex();
    chosenVoiceName = voiceList->itemText(index);
    return appState().speechEngine->useVoice(chosenVoiceName);
}
