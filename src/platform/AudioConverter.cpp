#include "platform/AudioConverter.h"

void AudioConverter::initConverter() {}
int AudioConverter::codecCount() const { return 0; }
QString AudioConverter::codecName(int) const { return {}; }
void AudioConverter::selectCodec(const QString& name) { selected_ = name; }
bool AudioConverter::convertAudio(const QString&, const QString&, int, const std::function<void(double)>&) const { return false; }
