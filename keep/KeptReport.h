#pragma once

#include "KeptBytes.h"
#include "KeptFiles.h"
#include "UsageReport.h"

#include <functional>
#include <string>

// The report of the kept files as `gavelstrand --usage` makes it, at the
// local time now: the settings, the kept measurement and the usage by the
// hour and by application, read without changing any file. A file it cannot
// use is said through say and left in place for the meter to deal with.
UsageReport ReportKeptFiles(IKeptBytes& bytes, const KeptPaths& paths, LocalSeconds now,
                            const std::function<void(const std::string&)>& say);
