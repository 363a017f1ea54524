#include "app/MediaController.h"

void MediaController::loadVoices() {}
bool MediaController::selectVoice() { return false; }
