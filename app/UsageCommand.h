#pragma once

#include <cstdio>

// `gavelstrand --usage [--json]`: the present billing period from the kept
// files (settings, measurement, usage.tsv, apps.tsv), as a table or as one
// JSON object on out. A running copy is asked first, through the
// single-instance channel, to write its records, so the figures are current.
// Reads only: nothing is written, and a usage file that cannot be used is
// left where it is. Problems go to err; returns the exit status.
int RunUsageCommand(bool json, std::FILE* out, std::FILE* err);
