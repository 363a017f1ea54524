#include "app/MediaController.h"

void MediaController::loadMusicLibrary() {}
void MediaController::playFrom(int, int) {}
