#include "AboutDlg.h"

#include "MeterSkin.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

// The box is laid out in dialog units: a quarter of the average character
// width across, an eighth of the character height down.
struct DialogUnits
{
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics fm(font);
        x = fm.averageCharWidth() / 4.0;
        y = fm.height() / 8.0;
    }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(qRound(left * x), qRound(top * y), qRound(width * x), qRound(height * y));
    }
    double x = 1.0, y = 1.0;
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("Gavelstrand 정보"));
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    const DialogUnits du(dialogFont);
    setFixedSize(du.rect(0, 0, 235, 55).size());

    auto* icon = new QLabel(this);
    const QRect iconRect = du.rect(11, 17, 20, 20);
    icon->setGeometry(iconRect);
    icon->setPixmap(AppIcon().pixmap(qMin(iconRect.width(), iconRect.height())));

    auto* name = new QLabel(QStringLiteral("Gavelstrand Version 1.0"), this);
    name->setTextFormat(Qt::PlainText);
    name->setGeometry(du.rect(40, 10, 119, 8).adjusted(0, 0, 0, 4));

    auto* what = new QLabel(QStringLiteral("데이터 사용량 요금 계량기"), this);
    what->setTextFormat(Qt::PlainText);
    what->setGeometry(du.rect(40, 25, 119, 8).adjusted(0, 0, 0, 4));

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(du.rect(178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
