#include "MeterDlg.h"

#include "AboutDlg.h"
#include "Capture.h"
#include "DlgSetup.h"
#include "MessageBoxes.h"
#include "Placement.h"
#include "StripComposer.h"
#include "StripScaling.h"
#include "WindowAppearance.h"

#include <QCloseEvent>
#include <QCursor>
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
        UpdateTrayTip();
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
    // Queued: a command that opens a dialog must not run inside the menu's
    // signal, nor inside a tray host's D-Bus call that delivered it.
    connect(&m_trayMenu, &CTrayMenu::commandChosen, this, &CMeterDlg::OnCommand,
            Qt::QueuedConnection);
    // Without a tray icon a strip kept hidden could never come back.
    connect(&m_trayIcon, &CTrayIcon::unavailable, this, [this] {
        if (!m_bMeterVisible)
            OnShowMeter();
    });
    connect(&m_trayIcon, &CTrayIcon::showMeterRequested, this, [this] {
        activateWindow();
        OnShowMeter();
    });
}

CMeterDlg::~CMeterDlg()
{
    m_trayIcon.RemoveIcon();
    StopUpdateTimer();
    CloseCapture();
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

    OpenCapture();
    m_bSkipAddressCheck = 0;
    m_strLocalAddress = GetLocalAddress();
    // A measurement that was running when the program ended goes on counting.
    if (m_nRunState == RUN_RUNNING)
        StartUpdateTimer();

    if (!m_trayIcon.Create(m_hIcon, TrayTipText(), m_trayMenu.Menu())) {
        // Without a tray icon a strip kept hidden could never come back.
        if (!m_bMeterVisible)
            OnShowMeter();
        return -1;
    }
    return 1;
}

void CMeterDlg::PlaceNearTray()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect available = screen ? screen->availableGeometry() : geometry;
    const ScreenRect desktop{0, 0, geometry.width(), geometry.height()};
    const ScreenRect strip = ::PlaceNearTray(desktop, TaskbarRect(geometry, available));
    // On a dense screen the window may need a logical pixel more so that its
    // device pixels hold the whole scaled strip.
    const QSize size = StripLogicalSize(devicePixelRatioF());
    setGeometry(geometry.x() + strip.right - size.width(),
                geometry.y() + strip.bottom - size.height(), size.width(), size.height());
    FixStripSize(this, size);
}

void CMeterDlg::SetTransparency(int nPercent)
{
    ApplyOpacity(this, nPercent);
}

void CMeterDlg::SetTopMost(int bTopMost)
{
    SetStaysOnTop(this, bTopMost != 0);
}

int CMeterDlg::OpenCapture()
{
    return m_capture->OpenCapture(m_captureChoice, [this](int fd, CCapture::Watch what) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        if (what == CCapture::Watch::Datagrams) {
            m_pNotifier = notifier;
            connect(notifier, &QSocketNotifier::activated, this, [this] { OnSocketRead(); });
        } else {
            m_pInterfaceNotifier = notifier;
            connect(notifier, &QSocketNotifier::activated, this, [this] {
                m_capture->OnInterfacesChanged();
                m_strLocalAddress = GetLocalAddress();
            });
        }
        return notifier->isEnabled();
    });
}

intptr_t CMeterDlg::OnSocketRead(uintptr_t, intptr_t)
{
    // Everything counted so far is read; the record decides what is charged.
    m_capture->OnSocketRead(
        [this](const TrafficAmount& amount, PacketDirection direction, IpVersion version) {
            OnDatagram(amount.bytes, direction, version);
        });
    return 0;
}

std::string CMeterDlg::GetLocalAddress() const
{
    return m_capture->LocalAddress();
}

void CMeterDlg::FollowCaptureChoice()
{
    m_capture->SetChoice(m_captureChoice);
    m_strLocalAddress = GetLocalAddress();
}

void CMeterDlg::CloseCapture()
{
    delete m_pNotifier;
    m_pNotifier = nullptr;
    delete m_pInterfaceNotifier;
    m_pInterfaceNotifier = nullptr;
    m_capture->Close();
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
    // Hosts that read the menu over D-Bus see the new marks at once.
    if (!m_bDestroyed)
        m_trayMenu.MarkFromRecord();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnShowMeter()
{
    m_bMeterVisible = 1;
    show();
    m_trayMenu.MarkFromRecord();
    m_keeper.KeepChanges();
}

QString CMeterDlg::TrayTipText() const
{
    QString tip = QStringLiteral("Gavelstrand\n%1원").arg(m_nFee);
    if (m_nLastPeriodFee >= 0)
        tip += QStringLiteral("\n지난 기간 %1원").arg(m_nLastPeriodFee);
    return tip;
}

void CMeterDlg::UpdateTrayTip()
{
    m_trayIcon.SetTooltipText(TrayTipText());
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
    m_trayMenu.MarkFromRecord();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnTrayExit()
{
    // The measurement is kept as it stands; the stop below ends only this run.
    m_keeper.SaveAndFreeze();
    StopMeasuring();
    // Destroying the window ends the program; the capture goes with it.
    m_bDestroyed = true;
    CloseCapture();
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
    dlg.m_interfaceNames = m_capture->InterfaceNames();

    if (dlg.exec() != QDialog::Accepted)
        return;

    // What was counted under the old settings is charged under them.
    CollectTraffic();
    // The record as it is now: the speed may have changed while the dialog ran.
    const MeterSettings before = Settings();
    RestoreSettings(dlg.Settings(before));
    if (m_nTransparency != before.nTransparency)
        SetTransparency(m_nTransparency);
    if (m_bTopMost != before.bTopMost)
        SetTopMost(m_bTopMost);
    if (m_captureChoice != before.captureChoice)
        FollowCaptureChoice();
    if (m_nRunState == RUN_RUNNING)
        StopMeasuring();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnTimer()
{
    // The in-kernel counter wakes nobody: each tick takes what it counted.
    CollectTraffic();
    CalcFee();
    Draw();
    m_keeper.Tick();
    UpdateTrayTip();
}

void CMeterDlg::OnLButtonDblClk()
{
    ToggleStartPause();
    m_trayMenu.MarkFromRecord();
    m_keeper.KeepChanges();
}

void CMeterDlg::OnKeeperAlert(const QString& title, const QString& text)
{
    // Without a notification area the alert still leaves a trace.
    if (!m_trayIcon.ShowMessage(title, text))
        qWarning("gavelstrand: %s", qPrintable(text));
}

void CMeterDlg::OnRButtonUp()
{
    activateWindow();
    m_trayMenu.Menu()->popup(QCursor::pos());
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
    // The composition fills the window's device pixels exactly: scaled by
    // nearest neighbour, so the skin stays crisp at any ratio and no row or
    // column is lost.
    const qreal ratio = devicePixelRatioF();
    QImage strip = ScaleNearest(ComposeNow(), DeviceSizeOf(size(), ratio));
    strip.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), strip);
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
    UpdateTrayTip();
}

void CMeterDlg::CollectTraffic()
{
    OnSocketRead();
}
