#pragma once

#include "MeterPorts.h"

#include <QString>

// The folders where the program keeps its files: the XDG config and state
// locations (their defaults under the home folder when unset or not absolute),
// each with a "gavelstrand" folder.
QString ConfigFolder();
QString StateFolder();
