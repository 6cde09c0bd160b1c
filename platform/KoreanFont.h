#pragma once

#include <cstdio>

// Every text the program shows is Korean. Without a font that covers Hangul
// the strip's menu, the tray tip and every box show empty squares, so a start
// on such a system says so on `err` (the toolkit's font list, which fontconfig
// fills, is asked; needs the application object). True when a font is there.
bool SayWhenNoKoreanFont(std::FILE* err);
