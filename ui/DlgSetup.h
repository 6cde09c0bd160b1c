#pragma once

#include "CaptureChoice.h"
#include "MeterSettings.h"
#include "SetupFields.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QSlider;

// The modal settings dialog "설정하기". The caller fills the value fields,
// runs exec() and, on QDialog::Accepted, reads them back. Controls carry their
// short names ("unitSize", "ok", ...) as object names.
class CDlgSetup : public QDialog
{
    Q_OBJECT

public:
    explicit CDlgSetup(QWidget* pParent = nullptr);

    // Shows the value fields in the controls.
    void ShowFields();
    // Takes the controls' values into the fields, checking each. Returns
    // false when one was refused; the prompt has been shown then.
    bool TakeFields();

    // Enables the two base-package boxes for a nonzero argument and records the
    // matching radio index; the radio buttons follow at the next exchange.
    void EnableBaseFields(int bEnable);

    // The look every settings dialog shares: title, a caption with a close
    // box only, modal, and the font its dialog units are measured in.
    static void PrepareDialog(QDialog& dialog, const QString& title);

    // A rectangle in dialog units converted to pixels with a font's metrics:
    // horizontal unit = average character width / 4, vertical = height / 8.
    static QRect MapDialogRect(const QRect& rcUnits, const QFontMetrics& fm);

    // How much wider than its dialog units the layout was made so that every
    // text fits (1 when none needed more); known once the dialog was shown.
    double TextStretch() const { return m_textStretch; }

    // Fills the value fields from the user's settings, before the dialog runs.
    void SetSettings(const MeterSettings& settings);
    // The settings as confirmed: base with the fields this dialog edits
    // replaced. A fee-update box without a selection keeps base's billing day.
    MeterSettings Settings(const MeterSettings& base) const;

    // Fields in declaration order; the four control pointers are set when the
    // controls are created, so they are valid for the life of the dialog.
    int32_t m_nUnitSize = 0;
    float m_fUnitFee = 0.0f;
    QComboBox* m_cbDirection = nullptr;
    int32_t m_nDirection = 0;
    QComboBox* m_cbFeeUpdate = nullptr;
    int32_t m_nFeeUpdate = 0; // the billing day: 0 manual, 1 to 28, BILLING_LAST_DAY
    QSlider* m_sliderTransparency = nullptr;
    int32_t m_bTopMost = 0;
    int32_t m_nBaseUnits = 0;
    int32_t m_nBaseFee = 0;
    CaptureChoice m_captureChoice;
    // Offered by the protocols dialog: the interfaces present now.
    std::vector<std::string> m_interfaceNames;
    int32_t m_nFeeMode = 0;      // set by the caller; no control is exchanged with it
    int32_t m_nModeRadio = 0;    // 0 per unit, 1 base package, -1 neither
    int32_t m_nTransparency = 0; // set by the caller; written from the slider on confirm
    QLabel* m_stTransparency = nullptr;
    std::string m_strFreeHours; // "H1-H2" in local hours, empty: none
    int32_t m_nBudget = 0;      // won per period, 0: none
    int32_t m_bAtBudget = 0;    // 1: cut the connection at the budget

public slots:
    void OnBnClickedModePerUnit();
    void OnBnClickedModeBase();
    void OnHScroll();
    void OnBnClickedOk();
    // Opens the protocols dialog on m_captureChoice.
    void OnBnClickedProtocols();

protected:
    // Prepares the controls once, just before the dialog first shows.
    void PrepareControls();
    // Both directions of ShowFields and TakeFields, field by field in one order.
    bool ExchangeFields(bool bTake);
    // Ends the dialog as accepted when the controls' values are acceptable.
    virtual void OnOK();

    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    QRect Units(int x, int y, int cx, int cy) const;
    QLabel* AddLabel(const QString& text, const QRect& rcUnits, Qt::Alignment align);
    QLineEdit* AddEdit(const char* pszId, const QRect& rcUnits);
    QComboBox* AddDropDown(const char* pszId, const QRect& rcUnits);
    // Shows a refusal, then focuses the edit box and selects its text.
    void RefuseEdit(QLineEdit* pEdit, const QString& prompt);

    template <class Dialog> friend bool ExchangeSetupFields(Dialog& d, bool bSave);
    QLineEdit* EditFor(SetupControl control) const;
    bool ExchangeInt(SetupControl control, int32_t& nValue, bool bSave);
    bool ExchangeFloat(SetupControl control, float& fValue, bool bSave);
    void ExchangeListIndex(SetupControl control, int32_t& nIndex, bool bSave);
    void ExchangeCheck(SetupControl control, int32_t& bValue, bool bSave);
    void ExchangeRadio(int32_t& nIndex, bool bSave);
    void ExchangeText(SetupControl control, std::string& text, bool bSave);
    void RefuseField(SetupControl control, const char* prompt);

    bool m_bInitDone = false;
    double m_textStretch = 1.0;

    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnAbout = nullptr;
    QLineEdit* m_editUnitSize = nullptr;
    QLineEdit* m_editUnitFee = nullptr;
    QLabel* m_stRestartNote = nullptr;
    QCheckBox* m_checkTopMost = nullptr;
    QRadioButton* m_radioPerUnit = nullptr;
    QRadioButton* m_radioBase = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    QLineEdit* m_editBaseUnits = nullptr;
    QLineEdit* m_editBaseFee = nullptr;
    QPushButton* m_btnProtocols = nullptr;
    QLineEdit* m_editFreeHours = nullptr;
    QLineEdit* m_editBudget = nullptr;
    QCheckBox* m_checkAtBudget = nullptr;
};
