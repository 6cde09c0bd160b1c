#pragma once

#include "CaptureChoice.h"
#include "QtDialogView.h"
#include "SetupForm.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

// The small modal dialog "검사 프로토콜" behind the settings dialog's "설정"
// button: which IP versions are counted and which interface is measured. The
// caller fills m_choice and m_interfaceNames, runs exec() and, on
// QDialog::Accepted, reads m_choice back. What it shows and the check on
// "확인" are the shared rules' (CProtocolsForm).
class CDlgProtocols : public QDialog
{
    Q_OBJECT

public:
    explicit CDlgProtocols(QWidget* pParent = nullptr);

    CaptureChoice m_choice;
    // Interfaces present now, in the system's order (loopback left out).
    std::vector<std::string> m_interfaceNames;

    // The prompt shown when both protocols are unticked.
    static QString NoProtocolPrompt();

public slots:
    void OnBnClickedOk();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CQtDialogView m_view;
    CProtocolsForm m_form;
    bool m_bInitDone = false;
    QCheckBox* m_checkIpv4 = nullptr;
    QCheckBox* m_checkIpv6 = nullptr;
    QComboBox* m_cbInterface = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
