#pragma once

#include "MeterSettings.h"
#include "QtDialogView.h"
#include "SetupFields.h"
#include "SetupForm.h"

#include <QDialog>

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
// short names ("unitSize", "ok", ...) as object names. What the controls show,
// the checks and the confirm sequence are the shared rules' (CSetupForm); this
// window lays out the controls and reports the user's clicks to them.
class CDlgSetup : public QDialog, public SetupValues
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

    // The controls the caller may look at; set when the controls are created,
    // so they are valid for the life of the dialog.
    QComboBox* m_cbDirection = nullptr;
    QComboBox* m_cbFeeUpdate = nullptr;
    QSlider* m_sliderTransparency = nullptr;
    QLabel* m_stTransparency = nullptr;

public slots:
    void OnBnClickedModePerUnit();
    void OnBnClickedModeBase();
    void OnHScroll();
    void OnBnClickedOk();
    // Opens the protocols dialog on m_captureChoice.
    void OnBnClickedProtocols();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    QRect Units(int x, int y, int cx, int cy) const;
    QLabel* AddLabel(const QString& text, const QRect& rcUnits, Qt::Alignment align);
    QLineEdit* AddEdit(DialogControl control, const char* pszId, const QRect& rcUnits);
    QComboBox* AddDropDown(DialogControl control, const char* pszId, const QRect& rcUnits);
    // Prepares the controls once, just before the dialog first shows.
    void PrepareControls();

    CQtDialogView m_view;
    CSetupForm m_form;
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
