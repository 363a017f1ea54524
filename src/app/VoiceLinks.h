#pragma once
// Where the voice download window sends the operator for each extra voice, one address per row of
// that window: Debian 12's pages of the packages that give the speech engine (espeak-ng) its
// Chinese voices.
//
// On Debian 12 the Mandarin and Cantonese voices that the console lists come with espeak-ng-data.
// The one Chinese female voice Debian packages beside them is MBROLA's cn1 (non-free; it brings the
// mbrola program from contrib). Debian 12's espeak-ng 1.51 cannot load it (its mb-cn1 names a
// phoneme translation it does not ship), so the console lists it only once an espeak-ng that can
// load it is installed.

// "中文清晰女声1": espeak-ng's Mandarin voices, listed as "Chinese (Mandarin, ...)".
inline constexpr const char* kVoiceLinkMandarin1 = "https://packages.debian.org/bookworm/espeak-ng-data";
// "中文清晰女声2": MBROLA's Mandarin female voice cn1, listed as "chinese-mb-cn1".
inline constexpr const char* kVoiceLinkMandarin2 = "https://packages.debian.org/bookworm/mbrola-cn1";
// "中文清晰女声3": the mbrola program through which every MBROLA voice, cn1 among them, speaks.
inline constexpr const char* kVoiceLinkMandarin3 = "https://packages.debian.org/bookworm/mbrola";
// "粤语女声": espeak-ng's Cantonese voice, listed as "Chinese (Cantonese)"; the same package as the
// Mandarin voices.
inline constexpr const char* kVoiceLinkCantonese = "https://packages.debian.org/bookworm/espeak-ng-data";
