#pragma once
// The audio converter over libsndfile. Its codec list holds the encodings that give, in either
// direction (mp3 to wav, wav to mp3), a file the console's own player plays with the source's
// length and level; the table in AudioConverter.cpp says what each one makes of a WAV and of an
// MP3 target.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class AudioConverter {
public:
    void initConverter();
    int codecCount() const;
    QString codecName(int index) const;
    void selectCodec(const QString& name);
    QString selectedCodec() const { return selected_; }

    // Converts source into target with the codec at that index; the target's format follows its
    // extension (.wav or .mp3), and the codec decides its encoding. The target is written as an
    // unnamed file that gets its name only when whole, so a failure or a crash leaves no partial
    // file and an existing target untouched. progress, when given, is called with 0..1 from the
    // converting thread. Safe to call off the GUI thread.
    bool convertAudio(const QString& source, const QString& target, int codecIndex,
                      const std::function<void(double)>& progress = {}) const;

private:
    QStringList names_;
    // Each listed codec's row in the converter's codec table.
    QList<int> rows_;
    QString selected_;
};
