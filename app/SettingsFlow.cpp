/*
 * Maps menu command ids to settings dialogs, runs the chosen dialog, and puts accepted changes to
 * use. Run hands the dialog a copy of the shared view settings and tells it whether the service is
 * running. On acceptance it writes back only the fields that dialog owns, then PutToUse saves them
 * and pushes the new values to the service, form, frame or broadcast list. A cancelled dialog, or
 * a flow without dialogs, leaves the settings untouched.
 */
#include "app/SettingsFlow.h"

#include "app/CStatusForm.h"
#include "app/ServiceController.h"
#include "platform/MessageEvent.h"
#include "res/Ids.h"
#include "settings/ListCodec.h"
#include "settings/ViewSettings.h"
#include "settings/ViewSettingsFields.h"

namespace kestrel {

// An unknown command id yields nullopt, so callers can tell that a command opens no settings
// dialog.
std::optional<SettingsDialogKind> SettingsDialogFor(unsigned commandId) {
    switch (commandId) {
        case ID_ENVIRONMENT:
            return SettingsDialogKind::Environment;
        case ID_TIMER_SETTINGS:
            return SettingsDialogKind::Timer;
        case ID_SOUND_SETTINGS:
            return SettingsDialogKind::Sound;
        case ID_USER_INTERFACE:
            return SettingsDialogKind::UserInterface;
        case ID_COMMUNICATOR:
            return SettingsDialogKind::Communicator;
        case ID_BROADCAST_ADDRESSES:
            return SettingsDialogKind::Broadcast;
        case ID_PLACES:
            return SettingsDialogKind::Places;
        default:
            return std::nullopt;
    }
}

SettingsFlow::SettingsFlow(Parts parts, SettingsDialogs* dialogs)
    : m_parts(std::move(parts)), m_dialogs(dialogs) {}

void SettingsFlow::Run(SettingsDialogKind kind) {
    if (!m_dialogs) return;
    // The dialog edits a copy, so a cancel (a false result) leaves the live settings exactly as
    // they were.
    ViewSettings edited = m_parts.settings;
    if (!m_dialogs->Run(kind, edited, m_parts.service.Running())) return;
    // Only the keys DialogKeys lists for this kind are copied back; every other field keeps its
    // live value.
    CopyFields(edited, m_parts.settings, DialogKeys(kind));
    PutToUse(kind);
}

void SettingsFlow::PutToUse(SettingsDialogKind kind) {
    ViewSettings& settings = m_parts.settings;
    // The settings are saved under the dialog's kind before any part is told of the change.
    settings.Save(m_parts.store, KindOf(kind));
    switch (kind) {
        case SettingsDialogKind::Environment:
            m_parts.service.SetUser(settings.DefaultUserId);
            m_parts.refreshForm();
            // The dialog has asked the user: the new servers need a new log-in.
            if (m_parts.service.Running()) PostMessage(m_parts.view, WM_COMMAND, ID_STOP_SERVICE);
            break;
        case SettingsDialogKind::Timer:
            // MailTimer and NewsTimer are cast to unsigned, which is the form ChangeIntervals
            // takes.
            m_parts.service.ChangeIntervals(static_cast<unsigned>(settings.MailTimer),
                                            static_cast<unsigned>(settings.NewsTimer));
            break;
        case SettingsDialogKind::Sound:
        case SettingsDialogKind::UserInterface:
            m_parts.shareFrameValues();
            break;
        case SettingsDialogKind::Communicator:
            // The running chat and this station's identity keep the old values until the
            // next start; the dialog has said so.
            break;
        case SettingsDialogKind::Broadcast:
            m_parts.broadcastListChanged();
            break;
        case SettingsDialogKind::Places:
            // Places is stored in list-codec form and is decoded here before the form gets it.
            m_parts.form.SetPlaces(DecodeList(settings.Places));
            break;
    }
}

}  // namespace kestrel
