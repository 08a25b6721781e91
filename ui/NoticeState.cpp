/*
 * Keeps the pending news and mail between reports and turns each report into effects: whether to
 * play a sound, which icon to show, and whether to post the popup. OnNewNews merges group names.
 * OnUnreadMail reacts only when the count crosses between zero and nonzero. The frame reads
 * ChoosePopup and MailText when the popup is due, then calls AfterPopupClosed to forget
 * everything.
 */
#include "ui/NoticeState.h"

#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsFrame.h"

namespace kestrel {

NoticeState::Effects NoticeState::OnNewNews(std::string_view list, int maxGroups, bool soundOn,
                                            bool popupOn, bool present) {
    // The first batch is taken whole, with no group limit and no duplicate check.
    if (m_newGroups.empty()) {
        m_newGroups = std::string(list);
    } else {
        // Each name runs up to and including its blank; a name already listed is not repeated.
        size_t pos = 0;
        for (int taken = 0; pos < list.size() && taken < maxGroups; ++taken) {
            size_t blank = list.find(' ', pos);
            const size_t end = blank == std::string_view::npos ? list.size() : blank + 1;
            std::string name(list.substr(pos, end - pos));
            // A last name without its blank gets one, so every entry in m_newGroups ends in a
            // blank.
            if (name.back() != ' ') name += ' ';
            // A lone blank from a doubled blank is dropped but still counts toward maxGroups.
            if (name != " " && m_newGroups.find(name) == std::string::npos) m_newGroups += name;
            pos = end;
        }
    }
    Effects fx;
    if (m_newGroups.empty()) return fx;
    fx.playSound = soundOn;
    // Any report that leaves groups kept plays the sound and posts again, even when every name was
    // already listed.
    m_newsPending = 1;
    fx.icon = m_mailPending ? IDI_NEWS_AND_MAIL : IDI_NEWS;
    fx.postNotice = popupOn && present;
    return fx;
}

NoticeState::Effects NoticeState::OnUnreadMail(unsigned count, bool soundOn, bool popupOn,
                                               bool present) {
    Effects fx;
    // While mail is pending, a changed count gives no effects; only a drop to 0 clears it. For
    // example, 3 then 5 does nothing, and 5 then 0 clears it.
    if (m_mailPending) {
        if (count == 0) {
            m_mailPending = 0;
            m_newMail.reset();
            fx.icon = m_newsPending ? IDI_NEWS : IDI_RUNNING;
        }
    } else if (count > 0) {
        m_mailPending = 1;
        fx.playSound = soundOn;
        fx.icon = m_newsPending ? IDI_NEWS_AND_MAIL : IDI_MAIL;
        fx.postNotice = popupOn && present;
    }
    m_unreadCount = count;
    return fx;
}

void NoticeState::SetNewMail(NewMailList mail) {
    if (m_mailPending)
        m_newMail = std::move(mail);
    else
        m_newMail.reset();
}

NoticeState::Popup NoticeState::ChoosePopup() const {
    if (m_newsPending && m_mailPending) return Popup::NewsAndMail;
    if (m_newsPending) return Popup::News;
    if (m_mailPending) return Popup::Mail;
    return Popup::None;
}

std::string NoticeState::MailText() const {
    return sjis(txt::kMailTextHead) + std::to_string(m_unreadCount) + sjis(txt::kMailTextTail);
}

int NoticeState::AfterPopupClosed(bool serviceRunning) {
    m_newsPending = 0;
    m_mailPending = 0;
    m_newGroups.clear();
    m_unreadCount = 0;
    m_newMail.reset();
    // The icon reflects only whether the service runs, since nothing is pending any more.
    return serviceRunning ? IDI_RUNNING : IDI_STOPPED;
}

}  // namespace kestrel
