#pragma once
// What the console's own media player gives out for a file: the player plays it into an appsink
// that keeps every sample (exact buffers, as fast as the decoder goes), and the sound is measured
// the way a test compares it with the tone that went in.
#include <QList>
#include <QString>

struct PlayedSound {
    // The player reached the file's end: a file it cannot decode stops it without one.
    bool ended = false;
    int rate = 0;
    int channels = 0;
    // How long what was played lasts: samples per channel over the rate.
    double seconds = 0;
    // Per channel: the RMS level in dB below full scale, and the frequency of the tone in Hz
    // (from its rising zero crossings).
    QList<double> levelDb;
    QList<double> frequency;
    // The player's own "Duration" of the file, in seconds.
    double reportedSeconds = 0;
};

// Plays the file once through a MediaPlayer at full volume and measures what it gave out.
PlayedSound playThroughMediaPlayer(const QString& path, int timeoutMs = 20000);

// The RMS level in dB below full scale of a sine of that peak amplitude.
double sineLevelDb(double amplitude);
