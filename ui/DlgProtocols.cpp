/*
 * Builds the modal "검사 프로토콜" dialog, laid out in dialog units of the settings dialog's font. The
 * IP version boxes and the interface list are registered with a CQtDialogView, so CProtocolsForm
 * fills and reads them through m_choice and m_interfaceNames. The form is prepared on the first
 * show, after the caller has set those fields. The "확인" button is handed to the form, while "취소"
 * rejects directly.
 */
#include "DlgProtocols.h"

#include "DialogExchange.h"
#include "DlgSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// The form keeps references to m_choice, m_interfaceNames and m_view, which are declared before it
// and so are already built.
CDlgProtocols::CDlgProtocols(QWidget* pParent)
    : QDialog(pParent), m_view(*this), m_form(m_choice, m_interfaceNames, m_view)
{
    // Laid out in dialog units of the settings dialog's font.
    CDlgSetup::PrepareDialog(*this, QStringLiteral("검사 프로토콜"));
    // These metrics are taken after PrepareDialog has set the 8-point font, so the units match the
    // settings dialog.
    const QFontMetrics fm(font());
    auto units = [&fm](int x, int y, int cx, int cy) {
        return CDlgSetup::MapDialogRect(QRect(x, y, cx, cy), fm);
    };

    auto* group = new QGroupBox(QStringLiteral("프로토콜"), this);
    group->setGeometry(units(6, 3, 150, 30));
    m_checkIpv4 = new QCheckBox(QStringLiteral("IPv4"), this);
    m_checkIpv4->setObjectName(QStringLiteral("ipv4"));
    m_checkIpv4->setGeometry(units(14, 16, 50, 10));
    m_checkIpv6 = new QCheckBox(QStringLiteral("IPv6"), this);
    m_checkIpv6->setObjectName(QStringLiteral("ipv6"));
    m_checkIpv6->setGeometry(units(80, 16, 50, 10));

    auto* label = new QLabel(QStringLiteral("네트워크 장치:"), this);
    label->setGeometry(units(8, 42, 54, 8));
    m_cbInterface = new QComboBox(this);
    m_cbInterface->setObjectName(QStringLiteral("interface"));
    const QRect comboRect = units(64, 40, 92, 12);
    // The closed list keeps its natural height rather than 12 units.
    m_cbInterface->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(),
                               m_cbInterface->sizeHint().height());

    m_btnOk = new QPushButton(QStringLiteral("확인"), this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    m_btnOk->setGeometry(units(162, 7, 50, 14));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &CDlgProtocols::OnBnClickedOk);
    m_btnCancel = new QPushButton(QStringLiteral("취소"), this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    m_btnCancel->setGeometry(units(162, 26, 50, 14));
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // These registrations let the form reach the widgets by their DialogControl names.
    m_view.Add(DialogControl::Ipv4, m_checkIpv4);
    m_view.Add(DialogControl::Ipv6, m_checkIpv6);
    m_view.Add(DialogControl::Interface, m_cbInterface);

    // Tab runs OK, Cancel, IPv4, IPv6, then the interface list.
    QWidget::setTabOrder(m_btnOk, m_btnCancel);
    QWidget::setTabOrder(m_btnCancel, m_checkIpv4);
    QWidget::setTabOrder(m_checkIpv4, m_checkIpv6);
    QWidget::setTabOrder(m_checkIpv6, m_cbInterface);
    // For example, a character width of 5 and a height of 13 give 274×98 pixels.
    setFixedSize(units(0, 0, 219, 60).size());
}

QString CDlgProtocols::NoProtocolPrompt()
{
    return QString::fromUtf8(kNoProtocolPrompt);
}

void CDlgProtocols::showEvent(QShowEvent* event)
{
    // The caller fills the fields between construction and showing.
    if (!m_bInitDone) {
        // Setting the flag first means a later show neither prepares again nor overwrites what the
        // user has changed.
        m_bInitDone = true;
        m_form.Prepare();
        m_btnOk->setFocus();
    }
    QDialog::showEvent(event);
}

void CDlgProtocols::OnBnClickedOk()
{
    // Whether the entry is accepted is decided by CProtocolsForm::OnOk.
    m_form.OnOk();
}
