#include "app/Globals.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/SpeechEngine.h"

#include <future>

namespace {
// The speech engine's creation, under way on a thread of its own while the main window is built.
std::future<void> engineCreation;
}

void createGlobals(const Services& services)
{
    AppState& state = appState();
    state.mediaController = new MediaController();
    state.speechEngine = new SpeechEngine(services.speechSink, services.voiceDataPath);
    // Creating the engine reads espeak-ng's phoneme data and every voice file. Nothing uses the
    // engine before the main window fills its voice list, so that reading runs beside the
    // building of the form; awaitSpeechEngine() is where it must have finished.
    SpeechEngine* engine = state.speechEngine;
    engineCreation = std::async(std::launch::async, [engine] { engine->createEngine(); });
}

void awaitSpeechEngine()
{
    if (engineCreation.valid())
        engineCreation.get();
}

void releaseGlobals()
{
    awaitSpeechEngine();
    AppState& state = appState();
    state.musicFolder.clear();
    delete state.mediaController;
    state.mediaController = nullptr;
    state.editMode.clear();
    if (state.speechEngine) {
        state.speechEngine->releaseEngine();
        delete state.speechEngine;
        state.speechEngine = nullptr;
    }
    state.editOldTitle.clear();
    state.spokenText.clear();
    // A later run in the same process (the tests) starts from the start values again.
    state = AppState();
}
