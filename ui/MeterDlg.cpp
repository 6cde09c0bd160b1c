#include "MeterDlg.h"

#include "AboutDlg.h"
#include "Capture.h"
#include "CompositorBars.h"
#include "DlgSetup.h"
#include "FreedMemory.h"
#include "MessageBoxes.h"
#include "MeterCommands.h"
#include "Placement.h"
#include "StripComposer.h"
#include "StripScaling.h"
#include "StripScreens.h"
#include "TrayTip.h"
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
#include <QSocketNotifier>

#include <cstdio>

CMeterDlg::CMeterDlg(std::unique_ptr<ICaptureBackend> backend, QWidget* pParent)
    : QWidget(pParent), m_wakeTimer([this] { m_model.OnWake(); }),
      m_model(m_store, m_clock, m_wakeTimer), m_hIcon(AppIcon()), m_skin(CMeterSkin::Load())
{
    m_model.SetListener(this);
    m_model.KeepUsage(m_usageStore);
    m_brake = std::make_unique<CNetworkManagerBrake>();
    m_model.Usage()->SetCompanion(
        [this](HourNumber hour, const UsageCounts& counts) { m_appUsage.OnCounted(hour, counts); },
        [this](DayNumber today) {
            if (const std::optional<std::string> error = m_appUsage.Flush(today))
                std::fprintf(stderr, "gavelstrand: cannot write the usage by application: %s\n",
                             error->c_str());
        });
    m_capture = std::make_unique<CCapture>(
        std::move(backend),
        [this](CaptureAlert alert, const std::string& text, bool ownedByMeterWindow) {
            ShowAlert(ownedByMeterWindow ? this : nullptr, QString::fromStdString(text), alert);
        });
    // Logging out, a shutdown or quit(): what is counted goes to disk first.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_model.SaveNow(); });
        connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { m_model.SaveNow(); });
    }
    m_updateTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &CMeterDlg::OnTimer);
    // Where a drag leaves the strip is kept for the next start.
    m_dragger.SetDropped([this] {
        const StripSpot spot = SpotOfWindow(this);
        m_model.DropStripAt(spot.left, spot.top);
    });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Queued: a command that opens a dialog must not run inside the menu's
    // signal, nor inside a tray host's D-Bus call that delivered it.
    connect(&m_trayMenu, &CTrayMenu::commandChosen, this, &CMeterDlg::OnCommand,
            Qt::QueuedConnection);
    // Without a tray icon a strip kept hidden could never come back.
    connect(&m_trayIcon, &CTrayIcon::unavailable, this, [this] {
        if (!m_model.Settings().bMeterVisible)
            OnShowMeter();
    });
    connect(&m_trayIcon, &CTrayIcon::showMeterRequested, this, [this] {
        activateWindow();
        OnShowMeter();
    });
}

CMeterDlg::~CMeterDlg()
{
    m_model.SetListener(nullptr);
    m_trayIcon.RemoveIcon();
    delete m_pUsageDlg;
    CloseCapture();
}

namespace {

// Start-up problems in one box, each also a line on stderr.
void ShowStartupProblems(const std::vector<std::string>& problems)
{
    if (problems.empty())
        return;
    QStringList texts;
    for (const std::string& p : problems) {
        texts << QString::fromStdString(p);
        qWarning("gavelstrand: %s",
                 QString::fromStdString(p).replace('\n', ' ').toUtf8().constData());
    }
    ShowAppMessage(texts.join(QStringLiteral("\n\n")), MessageIcon::Exclamation);
}

} // namespace

bool CMeterDlg::Init()
{
    // The kept settings and measurement first: the strip, the capture and the
    // timer all follow them.
    ShowStartupProblems(m_model.RestoreAtStart());
    // The usage by application is a breakdown only: its problems go to
    // stderr, and the file is moved aside by the load when it is unusable.
    // It is small, so it is read before the capture opens.
    const LocalSeconds now = m_model.Usage()->Now();
    for (const std::string& problem : m_appUsage.Load(DayOfSeconds(now)))
        std::fprintf(stderr, "gavelstrand: %s\n", problem.c_str());
    const MeterSettings& settings = m_model.Settings();

    setWindowTitle(QStringLiteral("Gavelstrand"));
    setWindowIcon(m_hIcon);
    MakeToolStrip(this);

    // Into the topmost band at the origin, shown unless it was hidden when
    // the program last ended; then to its place by the tray.
    setGeometry(0, 0, 400, 300);
    if (settings.bMeterVisible)
        show();
    // Where the user last dropped it, else by the tray.
    if (!PlaceAtKeptSpot(this, settings, StripLogicalSize))
        PlaceNearTray();
    SetTransparency(settings.nTransparency);
    SetTopMost(settings.bTopMost);

    OpenCapture();
    // A measurement that was running when the program ended goes on counting.
    if (m_model.RunState() == RUN_RUNNING)
        m_model.StartUpdateTimer();
    // The usage record only now: a large one takes a while, and the capture
    // counts meanwhile.
    ShowStartupProblems(m_model.LoadUsage());

    m_trayMenu.MarkFromModel();
    if (!m_trayIcon.Create(m_hIcon, TrayTipText(), m_trayMenu.Menu())) {
        // Without a tray icon a strip kept hidden could never come back.
        if (!m_model.Settings().bMeterVisible)
            OnShowMeter();
        return false;
    }
    return true;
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

void CMeterDlg::SetTransparency(int nPercent)
{
    ApplyOpacity(this, nPercent);
}

void CMeterDlg::SetTopMost(int bTopMost)
{
    SetStaysOnTop(this, bTopMost != 0);
}

bool CMeterDlg::OpenCapture()
{
    return m_capture->OpenCapture(m_model.Settings().captureChoice, [this](int fd,
                                                                           CCapture::Watch what) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        if (what == CCapture::Watch::Datagrams) {
            m_pNotifier = notifier;
            connect(notifier, &QSocketNotifier::activated, this, &CMeterDlg::ReadCapture);
        } else {
            m_pInterfaceNotifier = notifier;
            connect(notifier, &QSocketNotifier::activated, this,
                    [this] { m_capture->OnInterfacesChanged(); });
        }
        return notifier->isEnabled();
    }) == 0;
}

void CMeterDlg::ReadCapture()
{
    // Everything counted so far is read; the model decides what is charged.
    m_capture->OnSocketRead(
        [this](const TrafficAmount& amount, PacketDirection direction, IpVersion version) {
            m_model.OnDatagram(amount.bytes, direction, version, amount.datagrams);
        });
    m_appUsage.EndRead(m_capture->Backend().TakeNamedTraffic());
}

void CMeterDlg::CloseCapture()
{
    delete m_pNotifier;
    m_pNotifier = nullptr;
    delete m_pInterfaceNotifier;
    m_pInterfaceNotifier = nullptr;
    m_capture->Close();
}

void CMeterDlg::OnCommand(MeterCommand command)
{
    switch (command) {
    case MeterCommand::ShowMeter:
        OnTrayShowMeter();
        break;
    case MeterCommand::Exit:
        OnTrayExit();
        break;
    case MeterCommand::Settings:
        OnTraySettings();
        break;
    case MeterCommand::Usage:
        OnTrayUsage();
        break;
    case MeterCommand::About:
        OnAboutBox();
        break;
    default:
        RunMeterCommand(m_model, command);
        break;
    }
    // Hosts that read the menu over D-Bus see the new marks at once.
    if (!m_bDestroyed)
        m_trayMenu.MarkFromModel();
}

void CMeterDlg::SetMeterVisible(bool bVisible)
{
    setVisible(bVisible);
    m_model.SetMeterVisible(bVisible);
}

void CMeterDlg::OnShowMeter()
{
    SetMeterVisible(true);
    m_trayMenu.MarkFromModel();
}

QString CMeterDlg::TrayTipText() const
{
    const DayNumber today = DayNumber(m_clock.LocalMs() / 1000 / kSecondsPerDay);
    return QString::fromStdString(
        ::TrayTipText(m_model, m_appUsage.History().ByApp(today, today + 1)));
}

void CMeterDlg::OnUsedReported(qint64 bytes)
{
    const std::string refused = ApplyUsedBytes(bytes);
    if (!refused.empty())
        ShowAppMessage(QString::fromStdString(refused), MessageIcon::Exclamation, m_pUsageDlg);
}

std::string CMeterDlg::ApplyUsedBytes(qint64 bytes)
{
    ReadCapture();
    const std::string refused = m_model.SetUsedBytes(bytes);
    UpdateTrayTip();
    RefreshUsageWindow(true);
    return refused;
}

void CMeterDlg::OnTrayUsage()
{
    if (m_pUsageDlg) {
        m_pUsageDlg->raise();
        m_pUsageDlg->activateWindow();
        return;
    }
    // Everything counted so far shows.
    ReadCapture();
    m_pUsageDlg = new CUsageDlg(CurrentUsageView(ReadClosedPeriods()));
    m_usageDrawnMs = m_clock.SteadyMs();
    connect(m_pUsageDlg, &CUsageDlg::usedReported, this, &CMeterDlg::OnUsedReported);
    // Once the window and its charts are gone (after the signal), the heap
    // they used goes back to the system rather than staying resident.
    connect(m_pUsageDlg, &QObject::destroyed, this, [] {
        QMetaObject::invokeMethod(
            qApp, [] { ReturnFreedMemory(); }, Qt::QueuedConnection);
    });
    m_pUsageDlg->show();
}

std::vector<ClosedPeriod> CMeterDlg::ReadClosedPeriods() const
{
    std::string error;
    std::vector<ClosedPeriod> history = m_store.ReadHistory(error);
    if (!error.empty())
        qWarning("gavelstrand: %s", error.c_str());
    // Periods still waiting for their line show as closed all the same.
    return ShownClosedPeriods(std::move(history), m_model.State().pendingHistory);
}

UsageView CMeterDlg::CurrentUsageView(std::vector<ClosedPeriod> closed) const
{
    const MeterState& state = m_model.State();
    UsageView view = MakeUsageView(m_model.Usage()->History(), m_model.Settings(), state.nUnits,
                                   state.nPeriodStart, m_clock.LocalMs() / 1000, std::move(closed));
    view.budgetToday = m_model.TodaysAllowance();
    view.periodApps = m_appUsage.History().ByApp(view.period.first, view.period.end);
    view.todayApps = m_appUsage.History().ByApp(view.today, view.today + 1);
    return view;
}

void CMeterDlg::RefreshUsageWindow(bool bForce)
{
    // Closed, the window costs nothing: no view is made, nothing is read.
    if (!m_pUsageDlg || m_bDestroyed)
        return;
    const int64_t now = m_clock.SteadyMs();
    if (!bForce && now - m_usageDrawnMs < kUsageRefreshMs)
        return;
    m_usageDrawnMs = now;
    // A command may have ended a measurement into the history: read anew then.
    m_pUsageDlg->SetView(
        CurrentUsageView(bForce ? ReadClosedPeriods() : m_pUsageDlg->View().closedPeriods));
}

void CMeterDlg::UpdateTrayTip()
{
    m_trayIcon.SetTooltipText(TrayTipText());
}

void CMeterDlg::OnTrayShowMeter()
{
    SetMeterVisible(!m_model.Settings().bMeterVisible);
}

void CMeterDlg::OnClose()
{
    SetMeterVisible(false);
    m_trayMenu.MarkFromModel();
}

void CMeterDlg::OnTrayExit()
{
    // The measurement is kept as it stands; the stop below ends only this run.
    m_model.SaveAndFreeze();
    m_model.StopMeasuring();
    // Destroying the window ends the program; the capture goes with it.
    m_bDestroyed = true;
    m_updateTimer.stop();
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
    dlg.SetSettings(m_model.Settings());
    dlg.m_interfaceNames = m_capture->InterfaceNames();

    if (dlg.exec() != QDialog::Accepted)
        return;

    // The model as it is now: the speed may have changed while the dialog ran.
    m_model.ApplySettings(dlg.Settings(m_model.Settings()));
}

void CMeterDlg::OnTimer()
{
    m_model.OnUpdateTick();
}

void CMeterDlg::OnLButtonDblClk()
{
    m_model.ToggleStartPause();
    m_trayMenu.MarkFromModel();
}

void CMeterDlg::SaveRecords()
{
    m_model.SaveNow(); // what the capture holds first
}

void CMeterDlg::CollectTraffic()
{
    // The in-kernel counter wakes nobody: what it counted is read on demand.
    ReadCapture();
}

void CMeterDlg::RunStateChanged(int32_t)
{
    Draw();
    UpdateTrayTip();
    RefreshUsageWindow(true);
    if (!m_bDestroyed)
        m_trayMenu.MarkFromModel();
}

void CMeterDlg::FeeChanged(int32_t)
{
    Draw();
    UpdateTrayTip();
    // Each tick says so while counting: the window follows, at a bounded cost.
    RefreshUsageWindow(false);
}

void CMeterDlg::SettingsChanged(const MeterSettings& before)
{
    const MeterSettings& now = m_model.Settings();
    if (now.nTransparency != before.nTransparency)
        SetTransparency(now.nTransparency);
    if (now.bTopMost != before.bTopMost)
        SetTopMost(now.bTopMost);
    if (now.captureChoice != before.captureChoice)
        m_capture->SetChoice(now.captureChoice);
    RefreshUsageWindow(true);
}

void CMeterDlg::UpdateTimerChanged(int periodMs)
{
    if (periodMs > 0)
        m_updateTimer.start(periodMs);
    else
        m_updateTimer.stop();
}

void CMeterDlg::Alert(const std::string& title, const std::string& text)
{
    const QString qtitle = QString::fromStdString(title), qtext = QString::fromStdString(text);
    emit alert(qtitle, qtext);
    // Without a notification area the alert still leaves a trace.
    if (!m_trayIcon.ShowMessage(qtitle, qtext))
        qWarning("gavelstrand: %s", qPrintable(qtext));
}

void CMeterDlg::PeriodClosed(const ClosedPeriod&)
{
    Draw();
    UpdateTrayTip();
    // The new period begins, and the history holds one more.
    if (m_pUsageDlg && !m_bDestroyed) {
        m_usageDrawnMs = m_clock.SteadyMs();
        m_pUsageDlg->SetView(CurrentUsageView(ReadClosedPeriods()));
    }
}

void CMeterDlg::ApplyBrake(int32_t nFee)
{
    // Queued: no box and no answer inside the model's tick. The calls never
    // wait: counting goes on whatever the bus does.
    QMetaObject::invokeMethod(
        this,
        [this, nFee] {
            const QString iface = QString::fromStdString(m_capture->BoundName());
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
                           .arg(m_model.Settings().nBudget)
                           .arg(error),
                       MessageIcon::Exclamation, this);
        return;
    }
    MessageBoxRequest box{this, QCoreApplication::applicationName(),
                          QStringLiteral("이번 기간 요금 %1원이 예산 %2원에 닿아 %3의 연결을 "
                                         "끊었습니다.\n\"다시 연결\"을 누르면 다시 연결하고 이번 "
                                         "기간에는 더 끊지 않습니다.")
                              .arg(nFee)
                              .arg(m_model.Settings().nBudget)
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
    m_model.LiftBrake();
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

void CMeterDlg::SaveFailed(const std::string& text)
{
    // Queued: the box must not open inside the model's save.
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this, [message] { ShowAppMessage(message, MessageIcon::Exclamation); },
        Qt::QueuedConnection);
}

void CMeterDlg::SaveRecovered(const std::string& text)
{
    qWarning("gavelstrand: %s", text.c_str());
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

void CMeterDlg::OnAboutBox()
{
    CAboutDlg about;
    about.exec();
}

QImage CMeterDlg::ComposeNow() const
{
    return ComposeStrip(m_skin, m_model.RunState(), m_model.Fee());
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
