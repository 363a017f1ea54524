#include "platform/SpeechEngine.h"

struct SpeechEngine::Impl {};
SpeechEngine::SpeechEngine(ElementFactory, QString, QObject* parent) : QObject(parent), d(new Impl) {}
SpeechEngine::~SpeechEngine() = default;
bool SpeechEngine::createEngine() { return false; }
void SpeechEngine::releaseEngine() {}
QStringList SpeechEngine::listVoices() const { return {}; }
bool SpeechEngine::useVoice(const QString&) { return false; }
int SpeechEngine::speak(int, const QString&, FeedbackLabel*) { return 0; }
void SpeechEngine::stopSpeaking() {}
void SpeechEngine::pauseSpeaking() {}
void SpeechEngine::resumeSpeaking() {}
void SpeechEngine::setSpeechRate(int) {}
void SpeechEngine::setSpeechVolume(int) {}
bool SpeechEngine::isCreated() const { return false; }
