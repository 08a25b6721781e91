/*
 * Keeps the user's own present or away state in the local identity in step with the form's radios
 * and places, a screen-saver watch and an away reminder. Every change goes through ApplyPresence
 * or WhereaboutsChanged, which write the identity and then call announce. Three timers drive the
 * rest: the saver poll looks for a running saver, the saver-away timer turns a lasting saver into
 * away, and the reminder timer asks the user whether they are back. m_saverActive is shared by the
 * poll and the reminder.
 */
#include "app/PresenceWatch.h"

#include "identity/LocalIdentity.h"
#include "platform/ScreenSaver.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsUi.h"

namespace kestrel {

// Walks the CP932 bytes, copying a lead byte together with its trail so that a trail byte equal to
// a bracket is not replaced. A lead byte in the last position has no trail and is copied alone.
// Example: "a[b]" (4 bytes) gives a, two bytes, b, two bytes, 6 bytes in all.
std::string AnnouncedPlace(std::string_view place) {
    std::string out;
    out.reserve(place.size());
    for (std::size_t i = 0; i < place.size(); ++i) {
        const auto c = static_cast<unsigned char>(place[i]);
        // A trail byte may be 0x5B or 0x5D: a two-byte character passes whole.
        if (IsCp932LeadByte(c) && i + 1 < place.size()) {
            out += place.substr(i, 2);
            ++i;
        } else if (c == '[') {
            out += "\x81\x6D";
        } else if (c == ']') {
            out += "\x81\x6E";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Registers for the saver's change notices; the destructor clears the callback so no notice
// reaches a destroyed watch.
PresenceWatch::PresenceWatch(Parts parts, const Timing& timing)
    : m_parts(std::move(parts)), m_timing(timing), m_timers([this](int id) { OnTimer(id); }) {
    m_parts.saver.OnChange([this] { SaverChanged(); });
}

PresenceWatch::~PresenceWatch() {
    m_parts.saver.OnChange({});
}

void PresenceWatch::ApplyPresence() {
    LocalIdentity& me = m_parts.identity;
    PresenceControls& controls = m_parts.controls;
    // Going present stops the reminder, and it returns early when already present, so a repeated
    // click announces nothing twice.
    if (controls.Choice() == 0) {
        m_timers.KillTimer(TIMER_AWAY_REMINDER);
        if (me.present) return;
        controls.SetPlacesEnabled(false);
        me.present = 1;
        CopyField(me.whereabouts, "");
        controls.ClearPlaceSelection();
        m_parts.announce();
        m_parts.saver.Close();
        return;
    }
    // Away is applied only on the change from present; a later place change goes through
    // WhereaboutsChanged instead.
    if (!me.present) return;
    controls.SetPlacesEnabled(true);
    me.present = 0;
    const std::string place = controls.SelectedPlace();
    // A place longer than the field is cut on a character boundary, as every announced text.
    CopyField(me.whereabouts,
              place.empty() ? sjis(txt::kTrayWhereaboutsUnknown) : AnnouncedPlace(place));
    m_parts.announce();
    // The reminder is armed only on entering away; Remind arms it again while the choice stays
    // away.
    m_timers.SetTimer(TIMER_AWAY_REMINDER, m_timing.awayReminderMs);
}

void PresenceWatch::WhereaboutsChanged() {
    if (m_parts.controls.Choice() != 1) return;
    m_parts.identity.present = 0;
    CopyField(m_parts.identity.whereabouts, AnnouncedPlace(m_parts.controls.SelectedPlace()));
    m_parts.announce();
}

// Order matters. ApplyPresence switches to away with the old selection. The place is then selected
// without any signal, so WhereaboutsChanged runs once to announce it. A place not in the combo
// leaves everything unchanged.
void PresenceWatch::ChoosePlace(const std::string& place) {
    const int index = m_parts.controls.FindPlace(place);
    if (index < 0) return;
    m_parts.controls.SetChoice(1);
    ApplyPresence();
    m_parts.controls.SelectPlaceAt(index);
    WhereaboutsChanged();
}

void PresenceWatch::StartSaverPoll() {
    m_watchWanted = true;
    m_timers.KillTimer(TIMER_SAVER_POLL);
    ArmSaverWatch();
}

void PresenceWatch::CheckSaverChanged() {
    ArmSaverWatch();
}

// Three outcomes. With the watch or the setting off, polling stops. A saver that needs polling
// gets the poll timer, left alone if already running so its period is not restarted. Any other
// saver reports changes through OnChange, so one immediate look replaces the poll.
void PresenceWatch::ArmSaverWatch() {
    if (!m_watchWanted || !m_parts.checkSaver()) {
        // Saver active stays as it was: the reminder keeps silent until a look sees none.
        m_timers.KillTimer(TIMER_SAVER_POLL);
        return;
    }
    if (m_parts.saver.NeedsPoll()) {
        if (!m_timers.IsActive(TIMER_SAVER_POLL))
            m_timers.SetTimer(TIMER_SAVER_POLL, m_timing.saverPollMs);
        return;
    }
    m_timers.KillTimer(TIMER_SAVER_POLL);
    PollSaver();
}

void PresenceWatch::SaverChanged() {
    // Also when the saver changed from one that announces to one that must be polled.
    ArmSaverWatch();
}

void PresenceWatch::OnTimer(int id) {
    switch (id) {
        case TIMER_SAVER_POLL:
            PollSaver();
            break;
        case TIMER_SAVER_AWAY:
            GoAwayBySaver();
            break;
        case TIMER_AWAY_REMINDER:
            Remind();
            break;
        default:
            break;
    }
}

// m_saverActive marks the start of a saver run, so the away timer is set once per run and not at
// every poll. When the saver stops, that timer is cancelled, so a short run does not mark the user
// away.
void PresenceWatch::PollSaver() {
    if (!m_parts.checkSaver()) return;
    if (!m_parts.saver.IsActive()) {
        m_saverActive = false;
        m_timers.KillTimer(TIMER_SAVER_AWAY);
        return;
    }
    if (m_saverActive) return;
    m_saverActive = true;
    m_timers.SetTimer(TIMER_SAVER_AWAY, m_timing.saverAwayMs);
}

void PresenceWatch::GoAwayBySaver() {
    // Killed first, so a saver run switches to away once.
    m_timers.KillTimer(TIMER_SAVER_AWAY);
    m_parts.controls.SetChoice(1);
    ApplyPresence();
}

void PresenceWatch::Remind() {
    // While the saver runs nobody is at the desk to read it; the timer stays armed.
    if (m_saverActive) return;
    // The timer is stopped while the reminder shows. A confirmed return switches to present;
    // otherwise it is armed again only if the choice is still away.
    m_timers.KillTimer(TIMER_AWAY_REMINDER);
    if (m_parts.reminder.Show()) {
        m_parts.controls.SetChoice(0);
        ApplyPresence();
        return;
    }
    if (m_parts.controls.Choice() == 1)
        m_timers.SetTimer(TIMER_AWAY_REMINDER, m_timing.awayReminderMs);
}

}  // namespace kestrel
