/*
 * Implements the program's top-level window. Menu actions carry command ids: Exit and About are
 * handled here, and every other id goes to the FrameClient. customEvent dispatches messages posted
 * to the window. Mail and news reports pass through NoticeState, which decides on a sound, an icon
 * and whether to post WM_SHOW_NOTICE. ShowNotice then shows either a desktop notice or a popup
 * from NoticePresenter, and ForgetNotice resets the icon and the tray tip afterwards. Closing only
 * hides the window unless Exit has set m_exiting.
 */
#include "ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <utility>

#include "platform/DesktopNotifier.h"
#include "platform/MessageEvent.h"
#include "platform/NewMail.h"
#include "platform/QtText.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsCore.h"
#include "res/TextsFrame.h"
#include "res/TextsReaders.h"
#include "ui/FrameClient.h"
#include "ui/IconCatalog.h"
#include "ui/NewMailLines.h"
#include "ui/NewsNoticeDlg.h"
#include "ui/NoticePresenter.h"
#include "ui/ProgramValues.h"
#include "ui/TrayController.h"
#include "ui/TrayIcon.h"

namespace kestrel {

// The tray controller is built after the menus. It gets callbacks to show the window, to exit, and
// to report whether the window is hidden (the inverse of m_visible).
CMainFrame::CMainFrame(ProgramValues& values, NoticePresenter& notices, SoundPlayer& sound)
    : m_values(values), m_presenter(notices), m_sound(sound), m_logSink(this) {
    // Caption and system menu only: no sizing border, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(txt::kProductTitle));
    setObjectName(QStringLiteral("KestrelMainFrame"));
    BuildMenus();
    m_tray = std::make_unique<TrayController>(TrayController::Window{
        this, [this] { ShowMainWindow(); }, [this] { Exit(); }, [this] { return !m_visible; }});
    // ShowIcon runs after m_tray exists, so the tray also gets a state; ids outside
    // TrayStateForIcon's cases map to Starting.
    ShowIcon(IDI_APP);
}

void CMainFrame::SetClient(FrameClient* client) {
    m_client = client;
    // The client may be null; every use of m_client below checks it first.
    m_tray->SetClient(client);
}

void CMainFrame::SetDesktopNotifier(DesktopNotifier* notifier) {
    m_desktop = notifier;
    // With a null notifier no handlers are installed, and ShowNotice always uses the popups.
    if (!m_desktop) return;
    m_desktop->SetHandlers(
        [this] {
            // Activating the notice does what the popup's receive button does: it launches the
            // reader and then restores the icon and tip.
            m_presenter.LaunchMailReader();
            ForgetNotice();
        },
        [this](DesktopNotifier::Closed why) {
            // A notice that timed out leaves the mail pending on the icon, as an unanswered
            // popup would; one the user put away counts as the popup closed.
            if (why != DesktopNotifier::Closed::Expired) ForgetNotice();
        });
}

TrayState TrayStateForIcon(int iconId) {
    switch (iconId) {
        case IDI_STOPPED:
            return TrayState::Stopped;
        case IDI_RUNNING:
            return TrayState::Idle;
        case IDI_MAIL:
            return TrayState::Mail;
        case IDI_NEWS:
            return TrayState::News;
        case IDI_NEWS_AND_MAIL:
            return TrayState::NewsAndMail;
        default:
            // Covers 0, the initial m_icon, and any id not listed above.
            return TrayState::Starting;
    }
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetForm(QWidget* form) {
    setCentralWidget(form);
    // The window is exactly as large as the form needs.
    form->adjustSize();
    adjustSize();
    // Fixing the size to the hint leaves the window unresizable at the form's natural size; form
    // must not be null.
    setFixedSize(sizeHint());
}

void CMainFrame::PostLog(std::string_view text) {
    m_logSink.PostLog(text);
}

QAction* CMainFrame::AddCommand(QMenu* menu, const char* text, unsigned id) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    // The id is kept both on the action and in m_actions; adding the same id again replaces the
    // map entry.
    action->setData(id);
    m_actions[id] = action;
    // Exit and About work without a client; any other command is dropped while no client is set.
    connect(action, &QAction::triggered, this, [this, id] {
        if (id == ID_APP_EXIT) {
            Exit();
        } else if (id == ID_APP_ABOUT) {
            ShowAbout();
        } else if (m_client) {
            m_client->OnCommand(id);
        }
    });
    return action;
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* network = bar->addMenu(QString::fromUtf8(txt::kMenuNetwork));
    AddCommand(network, txt::kMenuStartService, ID_START_SERVICE)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    AddCommand(network, txt::kMenuStopService, ID_STOP_SERVICE)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    network->addSeparator();
    AddCommand(network, txt::kMenuChangePassword, ID_CHANGE_PASSWORD)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    network->addSeparator();
    AddCommand(network, txt::kMenuExit, ID_APP_EXIT);

    QMenu* communicator = bar->addMenu(QString::fromUtf8(txt::kMenuCommunicator));
    AddCommand(communicator, txt::kMenuPeerChat, ID_PEER_CHAT)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    communicator->addSeparator();
    AddCommand(communicator, txt::kMenuCommunicatorOptions, ID_COMMUNICATOR);
    AddCommand(communicator, txt::kMenuBroadcast, ID_BROADCAST_ADDRESSES);
    AddCommand(communicator, txt::kMenuPlaces, ID_PLACES);
    communicator->addSeparator();
    // Only this item is checkable, so only it gets a checked state in UpdateMenuStates.
    AddCommand(communicator, txt::kMenuCheckSaver, ID_CHECK_SAVER)->setCheckable(true);

    QMenu* options = bar->addMenu(QString::fromUtf8(txt::kMenuOptions));
    AddCommand(options, txt::kMenuEnvironment, ID_ENVIRONMENT);
    AddCommand(options, txt::kMenuTimer, ID_TIMER_SETTINGS);
    AddCommand(options, txt::kMenuSound, ID_SOUND_SETTINGS);
    AddCommand(options, txt::kMenuUserInterface, ID_USER_INTERFACE);

    QMenu* help = bar->addMenu(QString::fromUtf8(txt::kMenuHelp));
    AddCommand(help, txt::kMenuHelpItem, ID_HELP_PAGE)->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator();
    AddCommand(help, txt::kMenuAbout, ID_APP_ABOUT);

    // Whichever menu opens, every action in the bar is refreshed.
    for (QMenu* menu : {network, communicator, options, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuStates);
}

QAction* CMainFrame::Action(unsigned id) const {
    auto it = m_actions.find(id);
    // Returns null for an id that no menu item registered.
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateMenuStates() {
    for (auto& [id, action] : m_actions) {
        if (id == ID_APP_EXIT || id == ID_APP_ABOUT) continue;
        // Without a client every client command is disabled and unchecked.
        action->setEnabled(m_client && m_client->IsCommandEnabled(id));
        if (action->isCheckable()) action->setChecked(m_client && m_client->IsCommandChecked(id));
    }
    // While a log-in runs, closing the program is refused.
    if (QAction* exit = Action(ID_APP_EXIT))
        exit->setEnabled(!(m_client && m_client->LoginInProgress()));
}

void CMainFrame::customEvent(QEvent* e) {
    MessageEvent* m = asMessage(e);
    // asMessage yields null for events that are not posted messages; those are ignored.
    if (!m) return;
    switch (m->message()) {
        case WM_WRITE_LOG:
            HandleWriteLog(*m);
            break;
        case WM_TRAY_NOTIFY:
            m_tray->OnTrayNotify(static_cast<unsigned>(m->lParam()));
            break;
        case WM_SHOW_NOTICE:
            ShowNotice();
            break;
        case WM_RESTORE_POSITION:
            RestorePosition();
            break;
        case WM_SERVICE_STOPPED:
            ShowIcon(IDI_STOPPED);
            // The stopped icon is set before NoticeState hears of the stop, and the tip is
            // refreshed afterwards.
            m_notices.OnServiceStopped();
            UpdateTrayTip();
            break;
        case WM_SERVICE_STARTED:
            ShowIcon(IDI_RUNNING);
            break;
        case WM_UNREAD_MAIL: {
            // The list stays alive in mail through the call; OnUnreadMail only borrows it, and the
            // pointer is null when the message carried none.
            const auto mail = m->takeSecond<NewMailList>();
            OnUnreadMail(static_cast<unsigned>(m->wParam()), mail.get());
            break;
        }
        case WM_NEW_NEWS:
            // A news message without a payload is ignored.
            if (auto list = m->takeFirst<std::string>()) OnNewNews(*list);
            break;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<unsigned>(m->wParam()));
            break;
        case WM_COMMAND: {
            const auto id = static_cast<unsigned>(m->wParam());
            if (id == ID_APP_EXIT)
                Exit();
            else if (m_client)
                m_client->OnCommand(id);
            break;
        }
        default:
            break;
    }
}

void CMainFrame::OnSysCommand(unsigned command) {
    switch (command) {
        case ID_START_SERVICE:
        case ID_STOP_SERVICE:
            // Start and stop are reposted as WM_COMMAND so they reach the client later through the
            // same path as menu commands.
            PostMessage(this, WM_COMMAND, command);
            break;
        case ID_OPEN_MAIN_WINDOW:
            ShowMainWindow();
            break;
        // Minimising from the system menu hides to the tray, or only minimises when no tray is
        // available.
        case SC_MINIMIZE:
            HideToTray();
            break;
        default:
            break;
    }
}

void CMainFrame::OnNewNews(std::string_view list) {
    // Without a client the user counts as present. The sound and popup settings are passed to
    // NoticeState as booleans, and it returns what to do.
    const bool present = !m_client || m_client->UserPresent();
    const auto fx = m_notices.OnNewNews(list, m_values.newsgroupLimit, m_values.sound != 0,
                                        m_values.popup != 0, present);
    if (fx.playSound) m_sound.Play(m_values.soundFile);
    if (fx.icon) ShowIcon(fx.icon);
    // The notice is posted instead of shown here, so it runs from customEvent after this report
    // returns.
    if (fx.postNotice) PostMessage(this, WM_SHOW_NOTICE);
}

void CMainFrame::OnUnreadMail(unsigned count, const NewMailList* mail) {
    const bool present = !m_client || m_client->UserPresent();
    const auto fx =
        m_notices.OnUnreadMail(count, m_values.sound != 0, m_values.popup != 0, present);
    // The new mail is stored before the icon and tip are updated, so UpdateTrayTip already sees
    // it.
    if (mail) m_notices.SetNewMail(*mail);
    if (fx.playSound) m_sound.Play(m_values.soundFile);
    if (fx.icon) ShowIcon(fx.icon);
    UpdateTrayTip();
    // A popup stays until it is answered, so it comes once; the desktop's notice is replaced
    // by each check that read new mail, while the mail is still pending.
    const bool renewNotice = m_values.desktopNotices != 0 && m_desktop && mail &&
                             !mail->newest.empty() && m_notices.MailPending() &&
                             m_values.popup != 0 && present;
    // For example, a second check that reads new mail while the first notice is still pending gets
    // no postNotice, but renewNotice is true when desktop notices are on, so the bubble is shown
    // again.
    if (fx.postNotice || renewNotice) PostMessage(this, WM_SHOW_NOTICE);
}

void CMainFrame::ShowNotice() {
    // noticeOpen is 1 while a popup call runs below, so a WM_SHOW_NOTICE handled before it returns
    // does nothing.
    if (m_values.noticeOpen) return;
    const auto popup = m_notices.ChoosePopup();
    if (popup == NoticeState::Popup::None) {
        // With nothing to announce, the request brings up the main window instead.
        ShowMainWindow();
        return;
    }
    if (m_values.desktopNotices != 0 && m_desktop) {
        if (ShowDesktopNotice(popup)) {
            m_desktopFailureLogged = false;
            // A shown desktop notice returns without ForgetNotice; the icon stays until the
            // notifier's handlers report activation or a close that is not an expiry.
            return;
        }
        // A failure is logged once, until a later success clears the flag, and the popup is shown
        // instead.
        if (!m_desktopFailureLogged) {
            m_desktopFailureLogged = true;
            PostLog(sjis(txt::kNoNotificationServer));
        }
    }
    m_values.noticeOpen = 1;
    switch (popup) {
        case NoticeState::Popup::NewsAndMail:
            m_presenter.ShowNewsAndMail(m_notices.NewGroups(), m_notices.MailText(), ShownMail());
            break;
        case NoticeState::Popup::News:
            m_presenter.ShowNews(m_notices.NewGroups());
            break;
        case NoticeState::Popup::Mail:
            m_presenter.ShowMail(m_notices.MailText(), ShownMail());
            break;
        case NoticeState::Popup::None:
            break;
    }
    m_values.noticeOpen = 0;
    // The popup has been answered, so the icon and tip drop the notice state.
    ForgetNotice();
}

const NewMailList* CMainFrame::ShownMail() const {
    // Mail lines appear in popups and bubbles only when noticeDetails is set; otherwise callers
    // get null.
    return m_values.noticeDetails != 0 ? m_notices.NewMail() : nullptr;
}

void CMainFrame::ForgetNotice() {
    // Without a client the service counts as not running when NoticeState picks the icon.
    ShowIcon(m_notices.AfterPopupClosed(m_client && m_client->ServiceRunning()));
    UpdateTrayTip();
}

bool CMainFrame::ShowDesktopNotice(NoticeState::Popup popup) {
    DesktopNotifier::Notice notice;
    // Mail and NewsAndMail both count as mail; only News does not.
    const bool mail = popup != NoticeState::Popup::News;
    if (mail) {
        // The bubble's summary is one line.
        notice.summary = FromCp932(m_notices.MailText()).remove(QLatin1Char('\n'));
        notice.offerReceive = true;
        if (const NewMailList* list = ShownMail())
            notice.lines = NewMailLines::Of(*list, QDateTime::currentDateTime()).Texts();
    } else {
        notice.summary = QString::fromUtf8(txt::kNewArticles);
    }
    // For NewsAndMail with groups a and b, the lines are the mail lines, then the new-articles
    // heading, then "a, b"; News gets only "a, b" under its own summary.
    if (popup != NoticeState::Popup::Mail) {
        QStringList groups;
        for (const std::string& group :
             NewsNoticeDlg::SplitGroups(m_notices.NewGroups(), m_values.newsgroupLimit))
            groups << FromCp932(group);
        if (mail) notice.lines << QString::fromUtf8(txt::kNewArticles);
        notice.lines << groups.join(QStringLiteral(", "));
    }
    // A false result sends ShowNotice on to the popup.
    return m_desktop->Show(notice);
}

void CMainFrame::UpdateTrayTip() {
    QStringList lines;
    // The tip lists nothing unless new mail is stored and still pending; then it shows the
    // one-line mail text.
    if (const NewMailList* mail = m_notices.NewMail(); mail && m_notices.MailPending()) {
        lines << FromCp932(m_notices.MailText()).remove(QLatin1Char('\n'));
        const auto shown = NewMailLines::Of(*mail, QDateTime::currentDateTime());
        // With details on, the tip also shows the first new-mail line.
        if (m_values.noticeDetails != 0 && !shown.lines.empty())
            lines << NewMailLineText(shown.lines.front());
    }
    m_tray->Icon().SetDetails(lines);
}

void CMainFrame::ShowIcon(int iconId) {
    const QIcon icon = IconCatalog::Icon(iconId);
    // An id with no icon changes nothing: m_icon, the window, the tray and the client keep their
    // previous state.
    if (icon.isNull()) return;
    m_icon = iconId;
    setWindowIcon(icon);
    if (m_tray) m_tray->Icon().SetState(TrayStateForIcon(iconId));
    if (m_client) m_client->SetStatusIcon(iconId);
}

void CMainFrame::RestorePosition() {
    // Only the top-left corner is restored; right and bottom are recorded but not used here.
    move(m_values.left, m_values.top);
}

bool CMainFrame::TrayAvailable() {
    // Asked only when the window is about to go there, so a tray that vanished since it was
    // docked is seen in time and nothing has to watch for it meanwhile.
    return m_tray && m_tray->Icon().Recheck();
}

void CMainFrame::ShowAfterStart() {
    // The window exists for the desktop from the start (its title and its icon, which follows
    // the mail and news state, are there for taskbars and pagers); only its showing waits.
    winId();
    m_showPending = true;
    // Twice behind the queue: the start command already posted posts the minimise itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // std::exchange clears the flag, so the window shows at most once. HideToTray
                    // or ShowMainWindow running in the meantime already cleared it, and then
                    // nothing happens.
                    if (std::exchange(m_showPending, false)) show();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void CMainFrame::HideToTray() {
    // A pending delayed show must not undo this hide.
    m_showPending = false;
    // Without a notification area there is nowhere to come back from: stay reachable.
    if (!TrayAvailable()) {
        // Here m_visible stays true because the window is only minimised.
        showMinimized();
        return;
    }
    hide();
    m_visible = false;
}

void CMainFrame::ShowMainWindow() {
    // The window is shown now, so the pending delayed show is cancelled.
    m_showPending = false;
    showNormal();
    raise();
    activateWindow();
    m_visible = true;
}

void CMainFrame::RecordPosition() {
    // Only the geometry of a window that is not minimised is kept.
    if (isMinimized()) return;
    // QRect's right and bottom are inclusive: left 100 and width 300 give right 399.
    const QRect r = frameGeometry();
    m_values.left = r.left();
    m_values.top = r.top();
    m_values.right = r.right();
    m_values.bottom = r.bottom();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // Only Exit, by setting m_exiting first, lets the close through.
    if (m_exiting) {
        e->accept();
        return;
    }
    e->ignore();
    // During a log-in the close is refused and the window stays as it is.
    if (m_client && m_client->LoginInProgress()) return;
    HideToTray();
}

void CMainFrame::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        // The first activation after firstMove was set records nothing and only clears the flag.
        if (m_values.firstMove)
            m_values.firstMove = 0;
        else
            RecordPosition();
    } else if (e->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
        // Minimising hides to the tray.
        QMetaObject::invokeMethod(
            this, [this] { HideToTray(); }, Qt::QueuedConnection);
    }
    // The base handler runs for every change, including the two handled above.
    QMainWindow::changeEvent(e);
}

void CMainFrame::Exit() {
    if (m_exiting) return;
    // Exit is refused during a log-in, matching the disabled menu item.
    if (m_client && m_client->LoginInProgress()) return;
    // Set before close() so that closeEvent accepts, and so that a second call returns at once.
    m_exiting = true;
    if (m_tray) m_tray->Icon().Remove();
    // The position is recorded while the window is still there, before the client hears the frame
    // is going.
    RecordPosition();
    if (m_client) m_client->OnFrameDestroying();
    close();
    QApplication::quit();
}

void CMainFrame::ShowAbout() {
    // A modal dialog on the stack; the labels and layouts created with new are reparented to box
    // by its layout and go with it.
    QDialog box(this);
    box.setWindowTitle(QString::fromUtf8(txt::kAboutCaption));
    auto* icon = new QLabel;
    icon->setPixmap(IconCatalog::Icon(IDI_APP).pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QString::fromUtf8(txt::kProductTitle)));
    texts->addWidget(new QLabel(QString::fromUtf8(txt::kAboutVersion)));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    box.exec();
}

}  // namespace kestrel
