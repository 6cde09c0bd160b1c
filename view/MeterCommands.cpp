/*
 * Maps the six measurement commands (start, pause, stop and the three speeds) onto the model and
 * returns true for them; any other command returns false without touching the model.
 */
#include "MeterCommands.h"

#include "MeterModel.h"

bool RunMeterCommand(CMeterModel& model, MeterCommand command)
{
    switch (command) {
    case MeterCommand::SpeedFast:
        model.SetUpdateSpeed(SPEED_FAST);
        return true;
    case MeterCommand::SpeedNormal:
        model.SetUpdateSpeed(SPEED_NORMAL);
        return true;
    case MeterCommand::SpeedSlow:
        model.SetUpdateSpeed(SPEED_SLOW);
        return true;
    case MeterCommand::Start:
        model.StartMeasuring();
        return true;
    case MeterCommand::Stop:
        model.StopMeasuring();
        return true;
    case MeterCommand::Pause:
        model.PauseMeasuring();
        return true;
    default:
        return false;
    }
}
