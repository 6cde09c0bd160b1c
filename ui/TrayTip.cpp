/*
 * Builds the tray tip; the projection appears only when given, and the last-period line only for a
 * fee of zero or more.
 */
#include "TrayTip.h"

QString ComposeTrayTip(int32_t nFee, std::optional<int32_t> projectedFee, int32_t nLastPeriodFee)
{
    QString tip = QStringLiteral("Gavelstrand\n%1원").arg(nFee);
    if (projectedFee)
        tip += QStringLiteral(", 예상 %1원").arg(*projectedFee);
    if (nLastPeriodFee >= 0)
        tip += QStringLiteral("\n지난 기간 %1원").arg(nLastPeriodFee);
    return tip;
}
