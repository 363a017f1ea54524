#pragma once
// The console's font families are Windows faces ("微软雅黑", "SimSun"); on this system they
// resolve to the installed CJK fonts.
#include <QFont>

// Makes the Windows faces resolve to the installed CJK fonts, and makes the forms' default,
// SimSun 9 pt, the application's font, so that controls left in the default font are drawn from
// the same face as every other text. Safe to call more than once; the first call does the work.
// A QApplication must exist.
void installConsoleFonts();

// The face "微软雅黑" at that size in points.
QFont yaHeiFont(double points, bool italic = false);
// The face "SimSun" at that size in points.
QFont simSunFont(double points);
