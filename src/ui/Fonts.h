#pragma once
// The console's font families are Windows faces ("微软雅黑", "SimSun"); on this system they
// resolve to the installed CJK fonts.
#include <QFont>

// Makes the Windows faces resolve to the installed CJK fonts. Safe to call more than once; the
// first call does the work.
void installFontSubstitutes();

// The substitutes, and the forms' default, SimSun 9 pt, as the application's font, so that
// controls left in the default font are drawn from the same face as every other text. Called
// once a QApplication exists and before any window is made: windows made earlier keep the font
// they started with.
void installConsoleFonts();

// The face "微软雅黑" at that size in points.
QFont yaHeiFont(double points, bool italic = false);
// The face "SimSun" at that size in points.
QFont simSunFont(double points);
