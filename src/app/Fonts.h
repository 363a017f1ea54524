#pragma once
// The console's font families are Windows faces ("微软雅黑", "SimSun"); on this system they
// resolve to the installed CJK fonts. Safe to call more than once; the first call does the work.
void installFontSubstitutes();
