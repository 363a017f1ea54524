#pragma once
// Where the voice download window sends the operator for each extra voice, one address per row of
// that window. Each page offers voice data that the speech engine (espeak-ng) can speak with.

// "中文清晰女声1": the MBROLA Mandarin Chinese female voice cn1 (espeak-ng speaks it as mb-cn1).
inline constexpr const char* kVoiceLinkMandarin1 =
    "https://github.com/numediart/MBROLA-voices/tree/master/data/cn1";
// "中文清晰女声2": the same cn1 voice as a Debian package, installed where espeak-ng finds it.
inline constexpr const char* kVoiceLinkMandarin2 = "https://packages.debian.org/bullseye/mbrola-cn1";
// "中文清晰女声3": espeak-ng's own Mandarin voice, spoken female with a variant (cmn+f2).
inline constexpr const char* kVoiceLinkMandarin3 =
    "https://github.com/espeak-ng/espeak-ng/blob/master/espeak-ng-data/lang/sit/cmn";
// "粤语女声": espeak-ng's Cantonese voice, spoken female with a variant (yue+f2).
inline constexpr const char* kVoiceLinkCantonese =
    "https://github.com/espeak-ng/espeak-ng/blob/master/espeak-ng-data/lang/sit/yue";
