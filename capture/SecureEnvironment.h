#pragma once

#include <string>

// Started with file capabilities (secure execution), the program must not let
// the user's environment or command line choose code for it to load: the
// capture socket lives in this process, and loaded code could use it. main()
// calls ScrubSecureExecution() before any toolkit code runs.

// The environment variables that make the toolkit (or libraries it pulls in)
// load code: plugin paths, plugin choices, input method and theme modules.
// Null-terminated.
extern const char* const kCodeLoadingVariables[];

// True when the kernel started this process in secure-execution mode.
bool IsSecureExecution();

// The toolkit also loads plugins (and reads qt.conf) from the program's own
// folder. Returns the first folder on the way from / to the program that a
// user other than root could change, or an empty string when there is none.
std::string ProgramFolderOpenToUsers();

// In secure-execution mode: removes every variable of kCodeLoadingVariables
// and every command-line option that names a plugin folder, and says on stderr
// which ones were removed. Otherwise leaves everything as it is.
// argv is compacted in place and argc updated.
// Returns false when the capture socket must not be opened at all: secure
// execution from a folder that users other than root can change (said on stderr).
bool ScrubSecureExecution(int& argc, char** argv);
