#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

// What the command line asks for besides starting the meter.
struct CommandLineRequest
{
    // --set-used BYTES: the period's count becomes BYTES (the carrier's figure).
    std::optional<int64_t> setUsedBytes;
};

// The command line, read before any window code so that --help and --version
// work without a display. Returns the exit status when the program should end
// here (0 after --help or --version, 2 after an argument it does not know, with
// a line on err), or nullopt to go on starting. The toolkit's own options
// (such as -platform or -session, which a session manager passes) go through.
// A command such as --set-used goes into request (nullptr: refused as
// unknown); a value it cannot take ends the program with 2 and a line on err.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err, CommandLineRequest* request = nullptr);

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
