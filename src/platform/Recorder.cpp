#include "platform/Recorder.h"

struct Recorder::Impl {};
Recorder::Recorder(ElementFactory, QObject* parent) : QObject(parent), d(new Impl) {}
Recorder::~Recorder() = default;
void Recorder::setRecordFormat(int, int, int) {}
bool Recorder::startRecording() { return false; }
void Recorder::stopRecording() {}
bool Recorder::isRecording() const { return false; }
bool Recorder::hasRecording() const { return false; }
bool Recorder::saveRecording(const QString&, bool) { return false; }
