#include "MeterCommands.h"

#include "MeterRecord.h"

bool RunMeterCommand(CMeterRecord& record, int commandId)
{
    switch (commandId) {
    case ID_SPEED_FAST:
        record.SetUpdateSpeed(SPEED_FAST);
        return true;
    case ID_SPEED_NORMAL:
        record.SetUpdateSpeed(SPEED_NORMAL);
        return true;
    case ID_SPEED_SLOW:
        record.SetUpdateSpeed(SPEED_SLOW);
        return true;
    case ID_TRAY_START:
        record.StartMeasuring();
        return true;
    case ID_TRAY_STOP:
        record.StopMeasuring();
        return true;
    case ID_TRAY_PAUSE:
        record.PauseMeasuring();
        return true;
    default:
        return false;
    }
}
