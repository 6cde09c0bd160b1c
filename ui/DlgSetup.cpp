#include "DlgSetup.h"

#include "AboutDlg.h"
#include "DlgProtocols.h"
#include "FitToText.h"
#include "NeverMinimised.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>

#include <iterator>

namespace {

// Width and height of the dialog in dialog units.
constexpr int kDialogWidthUnits = 347;
constexpr int kDialogHeightUnits = 263;

// a * b / c rounded half away from zero.
int ScaleRounded(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

CDlgSetup::CDlgSetup(QWidget* pParent) : QDialog(pParent), m_view(*this), m_form(*this, m_view)
{
    PrepareDialog(*this, QStringLiteral("설정하기"));

    CreateControls();
    SetTabOrder();
    setFixedSize(Units(0, 0, kDialogWidthUnits, kDialogHeightUnits).size());
}

void CDlgSetup::PrepareDialog(QDialog& dialog, const QString& title)
{
    dialog.setWindowTitle(title);
    // Caption with a close box only: neither resizable nor minimisable.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    RefuseMinimising(&dialog);
    // The layout is measured in units of this font, so set it before anything is placed.
    QFont font = QApplication::font();
    font.setPointSize(8);
    dialog.setFont(font);
}

QRect CDlgSetup::MapDialogRect(const QRect& rcUnits, const QFontMetrics& fm)
{
    const int baseX = fm.averageCharWidth();
    const int baseY = fm.height();
    return QRect(ScaleRounded(rcUnits.x(), baseX, 4), ScaleRounded(rcUnits.y(), baseY, 8),
                 ScaleRounded(rcUnits.width(), baseX, 4), ScaleRounded(rcUnits.height(), baseY, 8));
}

QRect CDlgSetup::Units(int x, int y, int cx, int cy) const
{
    return MapDialogRect(QRect(x, y, cx, cy), QFontMetrics(font()));
}

QLabel* CDlgSetup::AddLabel(const QString& text, const QRect& rcUnits, Qt::Alignment align)
{
    auto* pLabel = new QLabel(text, this);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setAlignment(align | Qt::AlignTop);
    pLabel->setGeometry(rcUnits);
    return pLabel;
}

QLineEdit* CDlgSetup::AddEdit(DialogControl control, const char* pszId, const QRect& rcUnits)
{
    auto* pEdit = new QLineEdit(this);
    pEdit->setObjectName(QLatin1String(pszId));
    pEdit->setGeometry(rcUnits);
    m_view.Add(control, pEdit);
    return pEdit;
}

QComboBox* CDlgSetup::AddDropDown(DialogControl control, const char* pszId, const QRect& rcUnits)
{
    auto* pBox = new QComboBox(this);
    pBox->setObjectName(QLatin1String(pszId));
    m_view.Add(control, pBox);
    // A text field the user may type into; only the list selection is ever read,
    // so typing neither adds items nor completes them.
    pBox->setEditable(true);
    pBox->setInsertPolicy(QComboBox::NoInsert);
    pBox->setCompleter(nullptr);
    // The template's height includes the dropped list; the closed box keeps its
    // natural height.
    pBox->setGeometry(rcUnits.x(), rcUnits.y(), rcUnits.width(), pBox->sizeHint().height());
    return pBox;
}

void CDlgSetup::CreateControls()
{
    const auto left = Qt::AlignLeft;
    const auto right = Qt::AlignRight;

    // Group boxes go in first so that the controls inside them stack above.
    auto addGroup = [this](const QString& title, const QRect& rc) {
        auto* pGroup = new QGroupBox(title, this);
        pGroup->setGeometry(rc);
    };
    addGroup(QStringLiteral("패킷 설정"), Units(138, 3, 145, 64));
    addGroup(QStringLiteral("일반"), Units(6, 3, 126, 64));
    addGroup(QStringLiteral("요금 계산법"), Units(6, 71, 278, 91));
    addGroup(QStringLiteral("예산"), Units(6, 166, 278, 46));

    m_btnOk = new QPushButton(QStringLiteral("확인"), this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    m_btnOk->setGeometry(Units(290, 7, 50, 14));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &CDlgSetup::OnBnClickedOk);

    m_btnCancel = new QPushButton(QStringLiteral("취소"), this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    m_btnCancel->setGeometry(Units(290, 26, 50, 14));
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The program's About box, where a user looks for it: the window
    // manager keeps the strip's Alt+Space to itself on most desktops.
    m_btnAbout = new QPushButton(QStringLiteral("정보..."), this);
    m_btnAbout->setObjectName(QStringLiteral("about"));
    m_btnAbout->setGeometry(Units(290, 195, 50, 14));
    connect(m_btnAbout, &QPushButton::clicked, this, [this] {
        CAboutDlg about(this);
        about.exec();
    });

    // Two units further left than its neighbours' labels: right-aligned, its
    // text would otherwise end against the box.
    AddLabel(QStringLiteral("기본 패킷의 크기:"), Units(143, 17, 64, 8), right);
    m_editUnitSize = AddEdit(DialogControl::UnitSize, "unitSize", Units(211, 14, 40, 12));
    AddLabel(QStringLiteral("패킷단위 요금:"), Units(12, 86, 53, 8), right);
    m_editUnitFee = AddEdit(DialogControl::UnitFee, "unitFee", Units(70, 84, 40, 12));
    AddLabel(QStringLiteral("원"), Units(114, 86, 9, 8), left);
    AddLabel(QStringLiteral("bytes"), Units(256, 17, 19, 8), left);

    m_stRestartNote = AddLabel(QStringLiteral("위 내용을 적용하기 위해서 계측을 다시 시작합니다."),
                               Units(6, 216, 277, 41), Qt::AlignHCenter);
    m_stRestartNote->setObjectName(QStringLiteral("restartNote"));
    m_stRestartNote->setAlignment(Qt::AlignCenter);
    m_stRestartNote->setWordWrap(true);
    m_stRestartNote->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    m_cbDirection = AddDropDown(DialogControl::Direction, "direction", Units(187, 32, 75, 56));
    AddLabel(QStringLiteral("검사 대상:"), Units(145, 35, 38, 8), right);
    AddLabel(QStringLiteral("투명도:"), Units(12, 35, 28, 8), left);

    m_sliderTransparency = new QSlider(Qt::Horizontal, this);
    m_sliderTransparency->setObjectName(QStringLiteral("transparency"));
    m_sliderTransparency->setTickPosition(QSlider::NoTicks);
    m_sliderTransparency->setFocusPolicy(Qt::StrongFocus);
    m_sliderTransparency->setGeometry(Units(42, 34, 66, 13));
    connect(m_sliderTransparency, &QSlider::valueChanged, this, &CDlgSetup::OnHScroll);
    m_view.Add(DialogControl::Transparency, m_sliderTransparency);

    m_checkTopMost = new QCheckBox(QStringLiteral("항상 위"), this);
    m_checkTopMost->setObjectName(QStringLiteral("topMost"));
    m_checkTopMost->setGeometry(Units(12, 51, 42, 10));
    m_view.Add(DialogControl::TopMost, m_checkTopMost);

    m_stTransparency = AddLabel(QStringLiteral("Static"), Units(113, 36, 13, 8), left);
    m_stTransparency->setObjectName(QStringLiteral("transparencyValue"));
    m_view.Add(DialogControl::TransparencyValue, m_stTransparency);

    AddLabel(QStringLiteral("요금 업데이트:"), Units(12, 17, 54, 8), left);
    m_cbFeeUpdate = AddDropDown(DialogControl::FeeUpdate, "feeUpdate", Units(70, 16, 48, 30));

    // The two method buttons form one exclusive group with positions 0 and 1.
    // Tab passes them by; a click or the arrow keys inside the group select.
    m_radioPerUnit =
        new QRadioButton(QStringLiteral("단순 무식형: (이용 패킷 * 패킷단위 요금)"), this);
    m_radioPerUnit->setObjectName(QStringLiteral("modePerUnit"));
    m_radioPerUnit->setGeometry(Units(12, 110, 160, 10));
    m_radioBase =
        new QRadioButton(QStringLiteral("기본 패킷형: (기본 패킷 요금 + 추가 패킷요금)"), this);
    m_radioBase->setObjectName(QStringLiteral("modeBase"));
    m_radioBase->setGeometry(Units(12, 128, 179, 10));
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(m_radioPerUnit, 0);
    m_modeGroup->addButton(m_radioBase, 1);
    for (QRadioButton* pRadio : {m_radioPerUnit, m_radioBase})
        pRadio->setFocusPolicy(Qt::ClickFocus);
    connect(m_radioPerUnit, &QRadioButton::clicked, this, &CDlgSetup::OnBnClickedModePerUnit);
    connect(m_radioBase, &QRadioButton::clicked, this, &CDlgSetup::OnBnClickedModeBase);
    m_view.Add(DialogControl::ModePerUnit, m_radioPerUnit);
    m_view.Add(DialogControl::ModeBase, m_radioBase);

    AddLabel(QStringLiteral("기본 패킷 크기:"), Units(28, 144, 56, 8), left);
    m_editBaseUnits = AddEdit(DialogControl::BaseUnits, "baseUnits", Units(87, 142, 40, 12));
    AddLabel(QStringLiteral("기본 패킷 요금:"), Units(146, 144, 56, 8), left);
    m_editBaseFee = AddEdit(DialogControl::BaseFee, "baseFee", Units(205, 142, 40, 12));
    AddLabel(QStringLiteral("원"), Units(248, 144, 9, 8), left);
    AddLabel(QStringLiteral("검사 프로토콜:"), Units(146, 52, 54, 8), left);

    m_btnProtocols = new QPushButton(QStringLiteral("설정"), this);
    m_btnProtocols->setObjectName(QStringLiteral("protocols"));
    m_btnProtocols->setGeometry(Units(203, 50, 50, 13));
    connect(m_btnProtocols, &QPushButton::clicked, this, &CDlgSetup::OnBnClickedProtocols);

    AddLabel(QStringLiteral("무료 시간:"), Units(12, 180, 40, 8), right);
    m_editFreeHours = AddEdit(DialogControl::FreeHours, "freeHours", Units(56, 178, 40, 12));
    AddLabel(QStringLiteral("시 (예: 23-7)"), Units(100, 180, 48, 8), left);
    AddLabel(QStringLiteral("예산(원):"), Units(152, 180, 40, 8), right);
    m_editBudget = AddEdit(DialogControl::Budget, "budget", Units(196, 178, 50, 12));
    m_checkAtBudget = new QCheckBox(QStringLiteral("예산에 닿으면 연결 끊기"), this);
    m_checkAtBudget->setObjectName(QStringLiteral("atBudget"));
    m_checkAtBudget->setGeometry(Units(12, 196, 130, 10));
    m_view.Add(DialogControl::AtBudget, m_checkAtBudget);
}

void CDlgSetup::OnBnClickedProtocols()
{
    CDlgProtocols dlg(this);
    dlg.m_choice = m_captureChoice;
    dlg.m_interfaceNames = m_interfaceNames;
    if (dlg.exec() == QDialog::Accepted)
        m_captureChoice = dlg.m_choice;
}

void CDlgSetup::SetTabOrder()
{
    // The order the controls are laid down in; disabled ones and the radio
    // buttons are passed by when tabbing.
    QWidget* const order[] = {
        m_btnOk,        m_btnCancel,          m_editUnitSize,  m_editUnitFee,
        m_cbDirection,  m_sliderTransparency, m_checkTopMost,  m_cbFeeUpdate,
        m_radioPerUnit, m_radioBase,          m_editBaseUnits, m_editBaseFee,
        m_btnProtocols, m_editFreeHours,      m_editBudget,    m_checkAtBudget,
        m_btnAbout,
    };
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void CDlgSetup::SetSettings(const MeterSettings& s)
{
    FillSetupFields(*this, s);
}

MeterSettings CDlgSetup::Settings(const MeterSettings& base) const
{
    return ConfirmedSettings(*this, base);
}

void CDlgSetup::showEvent(QShowEvent* event)
{
    // The caller fills the fields between construction and showing, so the
    // controls are prepared here, once, before the dialog appears.
    if (!m_bInitDone) {
        m_bInitDone = true;
        PrepareControls();
    }
    QDialog::showEvent(event);
}

void CDlgSetup::PrepareControls()
{
    m_form.Prepare();

    // The layout in dialog units, widened where the texts of the font in use
    // need more (the lists' items are in now).
    m_textStretch = StretchToFitText(*this);

    // The first control with a tab stop starts with the focus.
    m_btnOk->setFocus();
}

void CDlgSetup::ShowFields()
{
    m_form.Exchange(false);
}

bool CDlgSetup::TakeFields()
{
    return m_form.Exchange(true);
}

void CDlgSetup::EnableBaseFields(int bEnable)
{
    m_form.EnableBaseFields(bEnable);
}

void CDlgSetup::OnBnClickedModePerUnit()
{
    m_form.OnMethodClicked(FEE_PER_UNIT);
}

void CDlgSetup::OnBnClickedModeBase()
{
    m_form.OnMethodClicked(FEE_BASE_PACKAGE);
}

void CDlgSetup::OnHScroll()
{
    m_form.OnTransparencyMoved();
}

void CDlgSetup::OnBnClickedOk()
{
    m_form.OnOk();
}
