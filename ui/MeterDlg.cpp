#include "MeterDlg.h"

#include "AboutDlg.h"
#include "Capture.h"
#include "DlgSetup.h"
#include "MessageBoxes.h"
#include "PacketAnalyzer.h"
#include "Placement.h"
#include "StripComposer.h"
#include "TrayMenu.h"
#include "WindowAppearance.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>

CMeterDlg::CMeterDlg(std::unique_ptr<ICaptureBackend> backend, QWidget* pParent)
    : QWidget(pParent), CMeterRecord(static_cast<IMeterHost*>(this)), m_hIcon(AppIcon()),
      m_skin(CMeterSkin::Load())
{
    m_capture = std::make_unique<CCapture>(
        std::move(backend), [this](const std::string& text, bool ownedByMeterWindow) {
            ShowAlert(ownedByMeterWindow ? this : nullptr, QString::fromStdString(text));
        });
    connect(&m_keeper, &CMeterKeeper::alert, this, &CMeterDlg::OnKeeperAlert);
    connect(&m_keeper, &CMeterKeeper::periodClosed, this, [this] {
        Draw();
        m_trayIcon.SetTip(TrayTipText());
    });
    // Logging out, a shutdown or quit(): what is counted goes to disk first.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_keeper.SaveNow(); });
        connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { m_keeper.SaveNow(); });
    }
    m_updateTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &CMeterDlg::OnTimer);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

CMeterDlg::~CMeterDlg()
{
    m_trayIcon.RemoveIcon();
    delete m_pAnalyzer;
    m_pAnalyzer = nullptr;
    StopUpdateTimer();
    delete m_pNotifier;
    m_pNotifier = nullptr;
    m_capture->Close();
}

int CMeterDlg::OnInitDialog()
{
    // The kept settings and measurement first: the strip, the capture and the
    // timer all follow them.
    m_keeper.RestoreAtStart();

    setWindowTitle(QStringLiteral("Gavelstrand"));
    setWindowIcon(m_hIcon);
    MakeToolStrip(this);

    // Into the topmost band at the origin, shown unless it was hidden when
    // the program last ended; then to its place by the tray.
    setGeometry(0, 0, 400, 300);
    if (m_bMeterVisible)
        show();
    PlaceNearTray();
    SetTransparency(m_nTransparency);
    SetTopMost(m_bTopMost);

    OpenCapture(0);
    m_bSkipAddressCheck = 0;
    m_pAnalyzer = new CPacketAnalyzer(this);
    m_strLocalAddress = GetLocalAddress();
    // A measurement that was running when the program ended goes on counting.
    if (m_nRunState == RUN_RUNNING)
        StartUpdateTimer();

    if (!m_trayIcon.Create(this, WM_TRAYNOTIFY, QStringLiteral("Gavelstrand"), QIcon(),
                           IDR_TRAYMENU)) {
        // Without a tray icon a strip kept hidden could never come back.
        if (!m_bMeterVisible)
            OnShowMeter();
        return -1;
    }
    m_trayIcon.SetIcon(IDR_MAINFRAME);
    // A kept measurement or a closed period shows its fees from the start.
    if (m_nRunState != RUN_STOPPED || m_nLastPeriodFee >= 0)
        m_trayIcon.SetTip(TrayTipText());
    return 1;
}

void CMeterDlg::PlaceNearTray()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect available = screen ? screen->availableGeometry() : geometry;
    const ScreenRect desktop{0, 0, geometry.width(), geometry.height()};
    const ScreenRect strip = ::PlaceNearTray(desktop, TaskbarRect(geometry, available));
    setGeometry(geometry.x() + strip.left, geometry.y() + strip.top, strip.right - strip.left,
                strip.bottom - strip.top);
    setFixedSize(strip.right - strip.left, strip.bottom - strip.top);
}

void CMeterDlg::SetTransparency(int nPercent)
{
    ApplyOpacity(this, nPercent);
}

void CMeterDlg::SetTopMost(int bTopMost)
{
    SetStaysOnTop(this, bTopMost != 0);
}

int CMeterDlg::OpenCapture(int nIndex)
{
    return m_capture->OpenCapture(nIndex, [this](int fd) {
        m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnSocketRead(); });
        return m_pNotifier->isEnabled();
    });
}

intptr_t CMeterDlg::OnSocketRead(uintptr_t, intptr_t)
{
    m_capture->OnSocketRead([this](const RecvDescriptor& datagram, PacketDirection direction) {
        // Everything waiting is read; only a running measurement counts it,
        // and only in the directions the user pays for.
        if (m_nRunState == RUN_RUNNING && m_pAnalyzer && DirectionCounts(m_nDirection, direction))
            m_pAnalyzer->AnalyzePacket(&datagram, &m_nUnits, m_bSkipAddressCheck);
    });
    return 0;
}

std::string CMeterDlg::GetLocalAddress()
{
    return ::GetLocalAddress();
}

void CMeterDlg::OnCommand(int nId)
{
    switch (nId) {
    case ID_TRAY_SHOWMETER:
        OnTrayShowMeter();
        break;
    case ID_TRAY_EXIT:
        OnTrayExit();
        break;
    case ID_SPEED_FAST:
        SetUpdateSpeed(SPEED_FAST);
        break;
    case ID_SPEED_NORMAL:
        SetUpdateSpeed(SPEED_NORMAL);
        break;
    case ID_SPEED_SLOW:
        SetUpdateSpeed(SPEED_SLOW);
        break;
    case ID_TRAY_START:
        StartMeasuring();
        break;
    case ID_TRAY_STOP:
        StopMeasuring();
        break;
    case ID_TRAY_SETTINGS:
        OnTraySettings();
        break;
    case ID_TRAY_PAUSE:
        PauseMeasuring();
        break;
    case IDM_ABOUTBOX:
        OnAboutBox();
        break;
    default:
        break;
    }
    m_keeper.KeepChanges();
}

intptr_t CMeterDlg::OnTrayNotify(uintptr_t wParam, intptr_t lParam)
{
    return m_trayIcon.OnTrayNotification(wParam, lParam);
}

intptr_t CMeterDlg::OnShowMeter()
{
    m_bMeterVisible = 1;
    show();
    m_keeper.KeepChanges();
    return 0;
}

void CMeterDlg::OnTrayShowMeter()
{
    if (m_bMeterVisible) {
        m_bMeterVisible = 0;
        hide();
    } else {
        m_bMeterVisible = 1;
        show();
    }
}

void CMeterDlg::OnClose()
{
    m_bMeterVisible = 0;
    hide();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnTrayExit()
{
    // The measurement is kept as it stands; the stop below ends only this run.
    m_keeper.SaveAndFreeze();
    StopMeasuring();
    // Destroying the window ends the program; the capture goes with it.
    m_bDestroyed = true;
    delete m_pNotifier;
    m_pNotifier = nullptr;
    m_capture->Close();
    hide();
    destroy();
    emit windowDestroyed();
}

void CMeterDlg::OnTraySettings()
{
    // A second request while the dialog is open brings it to the front.
    if (m_pSetupDlg) {
        m_pSetupDlg->raise();
        m_pSetupDlg->activateWindow();
        return;
    }

    CDlgSetup dlg(isVisible() ? this : nullptr);
    m_pSetupDlg = &dlg;
    dlg.SetSettings(Settings());

    if (dlg.exec() != QDialog::Accepted)
        return;

    // The record as it is now: the speed may have changed while the dialog ran.
    const MeterSettings before = Settings();
    RestoreSettings(dlg.Settings(before));
    if (m_nTransparency != before.nTransparency)
        SetTransparency(m_nTransparency);
    if (m_bTopMost != before.bTopMost)
        SetTopMost(m_bTopMost);
    if (m_nRunState == RUN_RUNNING)
        StopMeasuring();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnTimer()
{
    CalcFee();
    Draw();
    m_keeper.Tick();
    m_trayIcon.SetTip(TrayTipText());
}

void CMeterDlg::OnLButtonDblClk()
{
    ToggleStartPause();
    m_keeper.KeepChanges();
}

QString CMeterDlg::TrayTipText() const
{
    QString tip = QStringLiteral("Gavelstrand %1원").arg(m_nFee);
    if (m_nLastPeriodFee >= 0)
        tip += QStringLiteral(" (지난 기간 %1원)").arg(m_nLastPeriodFee);
    return tip;
}

void CMeterDlg::OnKeeperAlert(const QString& title, const QString& text)
{
    // Without a notification area the alert still leaves a trace.
    if (!m_trayIcon.ShowMessage(title, text))
        qWarning("gavelstrand: %s", qPrintable(text));
}

void CMeterDlg::OnRButtonUp()
{
    CTrayMenu(this).ShowPopupMenu(IDR_TRAYMENU);
}

void CMeterDlg::OnAboutBox()
{
    CAboutDlg about;
    about.exec();
}

QImage CMeterDlg::ComposeNow() const
{
    return ComposeStrip(m_skin, m_nRunState, m_nFee);
}

void CMeterDlg::Draw()
{
    if (!m_bDestroyed && isVisible())
        repaint();
}

void CMeterDlg::paintEvent(QPaintEvent*)
{
    QImage strip = ComposeNow();
    // On a high-density screen the skin is scaled by whole pixels so it stays crisp.
    const int scale = qMax(1, qRound(devicePixelRatioF()));
    if (scale > 1) {
        strip = strip.scaled(strip.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        strip.setDevicePixelRatio(scale);
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, strip);
}

void CMeterDlg::closeEvent(QCloseEvent* event)
{
    // A close request only hides the strip; the exit command ends the program.
    event->ignore();
    OnClose();
}

void CMeterDlg::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept(); // the strip never ends on Enter or Escape
        return;
    case Qt::Key_F4:
        if (alt) {
            event->accept();
            OnClose();
            return;
        }
        break;
    case Qt::Key_Space:
        if (alt) {
            event->accept();
            ShowSystemMenu();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CMeterDlg::ShowSystemMenu()
{
    QMenu menu(this);
    QAction* close = menu.addAction(QStringLiteral("닫기(&C)\tAlt+F4"));
    menu.addSeparator();
    QAction* about = menu.addAction(QStringLiteral("Gavelstrand 정보(&A)..."));
    QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    if (chosen == close)
        OnClose();
    else if (chosen == about)
        OnCommand(IDM_ABOUTBOX);
}

void CMeterDlg::mousePressEvent(QMouseEvent* event)
{
    m_dragger.Feed(event);
    QWidget::mousePressEvent(event);
}

void CMeterDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Moving with the left button held drags the strip.
    m_dragger.Feed(event);
    QWidget::mouseMoveEvent(event);
}

void CMeterDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.Feed(event);
    if (event->button() == Qt::RightButton)
        OnRButtonUp();
    QWidget::mouseReleaseEvent(event);
}

void CMeterDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk();
    QWidget::mouseDoubleClickEvent(event);
}

void CMeterDlg::SetUpdateTimer(int periodMs)
{
    m_updateTimer.start(periodMs);
}

void CMeterDlg::KillUpdateTimer()
{
    m_updateTimer.stop();
}

void CMeterDlg::RedrawNow()
{
    Draw();
}
