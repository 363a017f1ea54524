#pragma once
// The audio converter over libsndfile: its codec list is every encoding a WAV or an MP3 file can
// take, in libsndfile's order and under libsndfile's names.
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
    // extension (.wav or .mp3). The target is written as an unnamed file that gets its name only
    // when whole, so a failure or a crash leaves no partial file and an existing target untouched. progress, when
    // given, is called with 0..1 from the converting thread. Safe to call off the GUI thread.
    bool convertAudio(const QString& source, const QString& target, int codecIndex,
                      const std::function<void(double)>& progress = {}) const;

private:
    QStringList names_;
    QList<int> subtypes_;
    QString selected_;
};
