#pragma once

#include "MeterCommand.h"

class CMeterModel;

// The menu's commands that act on the measurement alone: start, pause, stop
// and the three update speeds. Returns false for any other command (the
// window's own: show/hide, settings, About, exit), which it leaves alone.
bool RunMeterCommand(CMeterModel& model, MeterCommand command);
