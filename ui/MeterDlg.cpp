#include "MeterDlg.h"

#include "AboutDlg.h"
#include "CompositorBars.h"
#include "DesktopSession.h"
#include "DlgSetup.h"
#include "FreedMemory.h"
#include "MessageBoxes.h"
#include "Placement.h"
#include "StripComposer.h"
#include "StripScaling.h"
#include "StripScreens.h"
#include "WindowAppearance.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cstdio>

CMeterDlg::CMeterDlg(CDesktopSession& session, const TrayDesktop* trayDesktop, QWidget* pParent)
    : QWidget(pParent), m_controller(session.Controller()), m_trayMenu(m_controller.Model()),
      m_trayIcon(trayDesktop), m_hIcon(AppIcon()), m_skin(CMeterSkin::Load())
{
    m_brake = std::make_unique<CNetworkManagerBrake>();
    // The capture's boxes belong to the strip.
    session.CapturePort().SetOwner(this);
    m_controller.Attach(this);
    m_updateTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &CMeterDlg::OnTimer);
    // Where a drag leaves the strip is kept for the next start.
    m_dragger.SetDropped([this] {
        const StripSpot spot = SpotOfWindow(this);
        m_controller.StripDropped(spot.left, spot.top);
    });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Queued: a command that opens a dialog must not run inside the menu's
    // signal, nor inside a tray host's D-Bus call that delivered it.
    connect(&m_trayMenu, &CTrayMenu::commandChosen, this, &CMeterDlg::OnCommand,
            Qt::QueuedConnection);
    // Without a tray icon a strip kept hidden could never come back.
    connect(&m_trayIcon, &CTrayIcon::unavailable, this, [this] {
        if (!Model().Settings().bMeterVisible)
            OnShowMeter();
    });
    connect(&m_trayIcon, &CTrayIcon::showMeterRequested, this, [this] {
        activateWindow();
        OnShowMeter();
    });
}

CMeterDlg::~CMeterDlg()
{
    m_controller.Attach(nullptr);
    m_trayIcon.RemoveIcon();
    delete m_pUsageDlg;
}

CMeterModel& CMeterDlg::Model()
{
    return m_controller.Model();
}

const CMeterModel& CMeterDlg::Model() const
{
    return m_controller.Model();
}

bool CMeterDlg::Init()
{
    setWindowTitle(QStringLiteral("Gavelstrand"));
    setWindowIcon(m_hIcon);
    MakeToolStrip(this);
    // Into the topmost band at the origin, shown unless it was hidden when
    // the program last ended; then to its place by the tray.
    setGeometry(0, 0, 400, 300);
    m_bStarting = true;
    m_controller.Start();
    m_bStarting = false;

    if (!m_trayIcon.Create(m_hIcon, TrayTipText(), m_trayMenu.Menu())) {
        // Without a tray icon a strip kept hidden could never come back.
        if (!Model().Settings().bMeterVisible)
            OnShowMeter();
        return false;
    }
    return true;
}

void CMeterDlg::Place()
{
    // Where the user last dropped it, else by the tray.
    if (!PlaceAtKeptSpot(this, Model().Settings(), StripLogicalSize))
        PlaceNearTray();
}

void CMeterDlg::PlaceNearTray()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect available = screen ? screen->availableGeometry() : geometry;
    const ScreenRect desktop{0, 0, geometry.width(), geometry.height()};
    // A compositor's bars (sway) show in no work area: asked for, the strip
    // keeps clear of them; otherwise it goes beside the taskbar's tray.
    const qreal screenRatio = screen ? screen->devicePixelRatio() : 1.0;
    const std::optional<ScreenRect> usable =
        CompositorUsableArea(geometry.topLeft() * screenRatio, screenRatio);
    const ScreenRect strip = usable ? PlaceClearOfBars(desktop, *usable)
                                    : ::PlaceNearTray(desktop, TaskbarRect(geometry, available));
    // On a dense screen the window may need a logical pixel more so that its
    // device pixels hold the whole scaled strip; it grows away from the edge
    // it is placed against.
    const QSize size = StripLogicalSize(devicePixelRatioF());
    const bool atTop = strip.top < desktop.bottom - strip.bottom;
    setGeometry(geometry.x() + strip.right - size.width(),
                geometry.y() + (atTop ? strip.top : strip.bottom - size.height()), size.width(),
                size.height());
    FixStripSize(this, size);
}

void CMeterDlg::SetShown(bool bShown)
{
    setVisible(bShown);
}

void CMeterDlg::SetOpacity(int nPercent)
{
    ApplyOpacity(this, nPercent);
}

void CMeterDlg::SetTopMost(bool bTopMost)
{
    SetStaysOnTop(this, bTopMost);
}

void CMeterDlg::SetUpdateTimer(int periodMs)
{
    if (periodMs > 0)
        m_updateTimer.start(periodMs);
    else
        m_updateTimer.stop();
}

void CMeterDlg::SetTip(const std::string& text)
{
    m_trayIcon.SetTooltipText(QString::fromStdString(text));
}

void CMeterDlg::MarkMenu()
{
    if (!m_bDestroyed)
        m_trayMenu.MarkFromModel();
}

void CMeterDlg::ShowBox(const std::string& text)
{
    const QString message = QString::fromStdString(text);
    // At start-up the caller holds the boxes back; otherwise queued: a box
    // must not open inside the model's save.
    if (m_bStarting) {
        ShowAppMessage(message, MessageIcon::Exclamation);
        return;
    }
    QMetaObject::invokeMethod(
        this, [message] { ShowAppMessage(message, MessageIcon::Exclamation); },
        Qt::QueuedConnection);
}

bool CMeterDlg::Notify(const std::string& title, const std::string& text)
{
    const QString qtitle = QString::fromStdString(title), qtext = QString::fromStdString(text);
    emit alert(qtitle, qtext);
    return m_trayIcon.ShowMessage(qtitle, qtext);
}

void CMeterDlg::Log(const std::string& line)
{
    qWarning("gavelstrand: %s", line.c_str());
}

void CMeterDlg::ReadCapture()
{
    m_controller.Capture().Collect(Model());
}

void CMeterDlg::OnCommand(MeterCommand command)
{
    m_controller.OnCommand(command);
}

void CMeterDlg::OnShowMeter()
{
    m_controller.ShowMeter();
}

QString CMeterDlg::TrayTipText() const
{
    return QString::fromStdString(m_controller.TipText());
}

void CMeterDlg::OnUsedReported(qint64 bytes)
{
    const std::string refused = ApplyUsedBytes(bytes);
    if (!refused.empty())
        ShowAppMessage(QString::fromStdString(refused), MessageIcon::Exclamation, m_pUsageDlg);
}

std::string CMeterDlg::ApplyUsedBytes(qint64 bytes)
{
    return m_controller.ApplyUsedBytes(bytes);
}

bool CMeterDlg::RaiseUsage()
{
    if (!m_pUsageDlg)
        return false;
    m_pUsageDlg->raise();
    m_pUsageDlg->activateWindow();
    return true;
}

void CMeterDlg::OpenUsage(const UsageView& view)
{
    m_pUsageDlg = new CUsageDlg(view);
    connect(m_pUsageDlg, &CUsageDlg::usedReported, this, &CMeterDlg::OnUsedReported);
    // Once the window and its charts are gone (after the signal), the heap
    // they used goes back to the system rather than staying resident.
    connect(m_pUsageDlg, &QObject::destroyed, this, [] {
        QMetaObject::invokeMethod(
            qApp, [] { ReturnFreedMemory(); }, Qt::QueuedConnection);
    });
    m_pUsageDlg->show();
}

bool CMeterDlg::IsUsageOpen() const
{
    return m_pUsageDlg && !m_bDestroyed;
}

void CMeterDlg::SetUsageView(const UsageView& view)
{
    m_pUsageDlg->SetView(view);
}

void CMeterDlg::UpdateTrayTip()
{
    SetTip(m_controller.TipText());
}

void CMeterDlg::OnClose()
{
    m_controller.CloseMeter();
}

void CMeterDlg::OnTrayExit()
{
    m_controller.Exit();
}

void CMeterDlg::Close()
{
    // Destroying the window ends the program.
    m_bDestroyed = true;
    m_updateTimer.stop();
    hide();
    destroy();
    emit windowDestroyed();
}

std::optional<MeterSettings> CMeterDlg::OpenSettings(const MeterSettings& settings,
                                                     const SettingsContext& context)
{
    // A second request while the dialog is open brings it to the front.
    if (m_pSetupDlg) {
        m_pSetupDlg->raise();
        m_pSetupDlg->activateWindow();
        return std::nullopt;
    }

    CDlgSetup dlg(isVisible() ? this : nullptr);
    m_pSetupDlg = &dlg;
    dlg.SetSettings(settings);
    dlg.m_interfaceNames = context.interfaceNames;

    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Settings(context.current());
}

void CMeterDlg::OnTimer()
{
    m_controller.OnTick();
}

void CMeterDlg::OnLButtonDblClk()
{
    m_controller.ToggleStartPause();
}

void CMeterDlg::SaveRecords()
{
    m_controller.SaveRecords();
}

void CMeterDlg::ApplyBrake(int32_t nFee)
{
    // Queued: no box and no answer inside the model's tick. The calls never
    // wait: counting goes on whatever the bus does.
    QMetaObject::invokeMethod(
        this,
        [this, nFee] {
            const QString iface = QString::fromStdString(m_controller.Capture().BoundName());
            if (iface.isEmpty() || !m_brake) {
                BrakeCut(nFee, {}, QStringLiteral("계측 중인 인터페이스가 없습니다"));
                return;
            }
            QPointer<CMeterDlg> self(this);
            m_brake->Cut(iface, [self, nFee, iface](CutConnection cut, const QString& error) {
                if (!self || self->m_bDestroyed)
                    return;
                cut.interfaceName = iface;
                self->BrakeCut(nFee, cut, error);
            });
        },
        Qt::QueuedConnection);
}

void CMeterDlg::BrakeCut(int32_t nFee, const CutConnection& cut, const QString& error)
{
    const QString name = cut.id.isEmpty()
                             ? cut.interfaceName
                             : QStringLiteral("%1 (%2)").arg(cut.interfaceName, cut.id);
    if (!error.isEmpty()) {
        // Fails open: said once, and the count goes on.
        ShowAppMessage(QStringLiteral("이번 기간 요금 %1원이 예산 %2원에 닿았지만 연결을 "
                                      "끊지 못했습니다: %3.\n계측은 계속됩니다.")
                           .arg(nFee)
                           .arg(Model().Settings().nBudget)
                           .arg(error),
                       MessageIcon::Exclamation, this);
        return;
    }
    MessageBoxRequest box{this, QCoreApplication::applicationName(),
                          QStringLiteral("이번 기간 요금 %1원이 예산 %2원에 닿아 %3의 연결을 "
                                         "끊었습니다.\n\"다시 연결\"을 누르면 다시 연결하고 이번 "
                                         "기간에는 더 끊지 않습니다.")
                              .arg(nFee)
                              .arg(Model().Settings().nBudget)
                              .arg(name),
                          MessageIcon::Exclamation};
    QPointer<CMeterDlg> self(this);
    const QByteArray line = MessageTraceLine(box).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    MessageBoxes().ShowWithAction(box, QStringLiteral("다시 연결"), [self, cut] {
        if (self && !self->m_bDestroyed)
            self->Reconnect(cut);
    });
}

void CMeterDlg::Reconnect(const CutConnection& cut)
{
    // The user wants the connection: no brake for the rest of the period,
    // whatever NetworkManager answers.
    Model().LiftBrake();
    QPointer<CMeterDlg> self(this);
    m_brake->Restore(cut, [self, cut](const QString& error) {
        if (!self || self->m_bDestroyed)
            return;
        if (!error.isEmpty()) {
            ShowAppMessage(QStringLiteral("%1의 연결을 다시 켜지 못했습니다: %2")
                               .arg(cut.interfaceName, error),
                           MessageIcon::Exclamation, self);
            return;
        }
        std::fprintf(stderr, "gavelstrand: %s: 다시 연결했습니다\n",
                     cut.interfaceName.toUtf8().constData());
        std::fflush(stderr);
    });
}

void CMeterDlg::OpenAbout(const std::string&)
{
    CAboutDlg about;
    about.exec();
}

void CMeterDlg::OnRButtonUp()
{
    // A window that bypasses the window manager is given no focus: under a
    // Wayland compositor its X11 window manager takes a focus the program sets
    // itself straight back, and Qt, seeing the program lose the focus, closes
    // its popup menus, this one too.
    if (!windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        activateWindow();
    m_trayMenu.Menu()->popup(QCursor::pos());
}

QImage CMeterDlg::ComposeNow() const
{
    return ComposeStrip(m_skin, Model().RunState(), Model().Fee());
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
    // Spread over the screen for a drag, the window is the strip where it is
    // dragged to and transparent elsewhere.
    const QRect at = m_dragger.IsSpread() ? m_dragger.SpreadStrip() : rect();
    QImage strip = ScaleNearest(ComposeNow(), DeviceSizeOf(at.size(), ratio));
    strip.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_dragger.IsSpread())
        painter.fillRect(rect(), Qt::transparent);
    painter.drawImage(at.topLeft(), strip);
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
        OnCommand(MeterCommand::About);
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
