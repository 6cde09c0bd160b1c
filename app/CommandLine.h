#pragma once

#include <cstdio>
#include <optional>

// The command line, read before any window code so that --help and --version
// work without a display. Returns the exit status when the program should end
// here (0 after --help or --version, 2 after an argument it does not know, with
// a line on err), or nullopt to go on starting. The toolkit's own options
// (such as -platform or -session, which a session manager passes) go through.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);

// Without a display to open (no DISPLAY or WAYLAND_DISPLAY, and no platform
// chosen through QT_QPA_PLATFORM) the toolkit would abort: says so on err and
// returns 1 instead. Null arguments stand for unset variables.
std::optional<int> CheckDisplay(const char* display, const char* waylandDisplay,
                                const char* qpaPlatform, std::FILE* err);

// True when the command line asks for the usage report (--usage), json then
// telling whether as JSON (--json). HandleCommandLine has checked it first.
bool UsageRequested(int argc, const char* const* argv, bool& json);

// "gavelstrand 1.0"
const char* ProgramVersionText();
