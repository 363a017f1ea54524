#pragma once
// The codec list the conversion window offers, typed as the operator sees it, with what each
// codec makes of a WAV target (its encoding) and of an MP3 target (MPEG Layer III at a constant
// or a variable bit rate; among the variable ones, a finer codec gives a finer, larger mp3).
#include <sndfile.h>

struct ExpectedCodec {
    const char* name;
    int wavFormat;
    int mp3BitrateMode;
    int mp3Fineness;  // variable bit rate: 3 the finest, 1 the smallest; 0 for a constant one
};

inline constexpr ExpectedCodec kExpectedCodecs[] = {
    {"Signed 16 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_BITRATE_MODE_VARIABLE, 2},
    {"MPEG Layer III", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_BITRATE_MODE_CONSTANT, 0},
    {"Signed 24 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_BITRATE_MODE_VARIABLE, 3},
    {"Signed 32 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_32, SF_BITRATE_MODE_VARIABLE, 3},
    {"32 bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_BITRATE_MODE_VARIABLE, 3},
    {"64 bit float", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_BITRATE_MODE_VARIABLE, 3},
    {"Unsigned 8 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_BITRATE_MODE_VARIABLE, 1},
    {"U-Law", SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_BITRATE_MODE_VARIABLE, 1},
    {"A-Law", SF_FORMAT_WAV | SF_FORMAT_ALAW, SF_BITRATE_MODE_VARIABLE, 1},
};
