#pragma once

#include <string>
#include <vector>

// `gavelstrand --usage [--json]` on Windows: the present billing period from
// the kept files (settings.ini, the measurement, usage.tsv, apps.tsv), as a
// table or as one JSON object in UTF-8 on the standard output, the same text
// as on Linux (UsageReport.h). A running copy is first asked, through its
// strip window, to write its records (SaveRecordsMessage), so the figures
// are current; one that does not answer is said on the standard error and
// the files are read as they are. Nothing is written, moved or replaced.
// Returns the exit status.
int RunWinUsageCommand(bool json);

// What the command line asks for: the usage report (json: as JSON), or
// nothing (the meter). Unknown arguments after --usage end with status 2.
struct UsageRequest
{
    bool usage = false;
    bool json = false;
    std::wstring unknown; // the first argument that is none of these
};
UsageRequest ParseUsageRequest(const std::vector<std::wstring>& args);

// The standard output and error of the program, a GUI program: the handles
// it was given (a file or pipe when the shell redirected them; wine gives a
// program started from a shell the shell's), else the console of the process
// that started it. Text is UTF-8; a console is written in UTF-16.
class CCommandOutput
{
public:
    CCommandOutput();
    // False when nothing could be written.
    bool Out(const std::string& utf8);
    void Err(const std::string& utf8);

private:
    static bool Write(void* handle, const std::string& utf8);
    void* m_out = nullptr;
    void* m_err = nullptr;
};
