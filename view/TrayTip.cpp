#include "TrayTip.h"

std::string TrayTipText(int nFee, int nLastPeriodFee)
{
    std::string tip = "Gavelstrand\n" + std::to_string(nFee) + "원";
    if (nLastPeriodFee >= 0)
        tip += "\n지난 기간 " + std::to_string(nLastPeriodFee) + "원";
    return tip;
}
