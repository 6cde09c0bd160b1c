/*
 * Builds the fixed-size "Gavelstrand 정보" box: an icon, the name with its version, a one-line
 * description and a default "확인" button that accepts. Every rectangle is given in dialog units and
 * turned into pixels by the metrics of the dialog's own 9-point font.
 */
#include "AboutDlg.h"

#include "DlgSetup.h"
#include "MeterSkin.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

// Scales by the font's average character width over 4 across and its height over 8 down, rounded
// half away from zero. For example, width 6 and height 16 turn 235×55 units into 353×110 pixels.
QRect Units(const QFont& font, int x, int y, int cx, int cy)
{
    return CDlgSetup::MapDialogRect(QRect(x, y, cx, cy), QFontMetrics(font));
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("Gavelstrand 정보"));
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    // The font is set before this line because the size is measured from it.
    setFixedSize(Units(dialogFont, 0, 0, 235, 55).size());

    auto* icon = new QLabel(this);
    const QRect iconRect = Units(dialogFont, 11, 17, 20, 20);
    icon->setGeometry(iconRect);
    // The icon is drawn at the smaller side of its box, so it stays square inside it.
    icon->setPixmap(AppIcon().pixmap(qMin(iconRect.width(), iconRect.height())));

    auto* name = new QLabel(QStringLiteral("Gavelstrand Version " GAVEL_VERSION), this);
    name->setTextFormat(Qt::PlainText);
    // The bottom is four pixels lower than 8 units, which gives the text's lower edge room.
    name->setGeometry(Units(dialogFont, 40, 10, 119, 8).adjusted(0, 0, 0, 4));

    auto* what = new QLabel(QStringLiteral("데이터 사용량 요금 계량기"), this);
    what->setTextFormat(Qt::PlainText);
    what->setGeometry(Units(dialogFont, 40, 25, 119, 8).adjusted(0, 0, 0, 4));

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(Units(dialogFont, 178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
