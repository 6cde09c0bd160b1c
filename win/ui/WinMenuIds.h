#pragma once

#include "MeterCommand.h"

#include <optional>
#include <span>

// The Win32 front end's names for the meter's commands: the ids of the menu
// resource IDR_TRAYMENU and of the About item in the strip's system menu.

struct CommandMenuId
{
    MeterCommand command;
    int id;
};

// One row per command, each with its own id.
std::span<const CommandMenuId> CommandMenuIds();

// The id of a command, and the command of an id (nothing for an id that is none).
int MenuIdOf(MeterCommand command);
std::optional<MeterCommand> CommandOfMenuId(int id);
