#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace kestrel {

// One new mail as the notices show it: texts already decoded and made one line (see
// mail/MailHeaders.h), never the raw header bytes.
struct NewMailItem {
    QString sender;  // the display name, else the bare address
    QString subject;
    QDateTime date;  // invalid when the mail had none or an unreadable one
};

// What a mail check learned about the mails that are new since its last notice, handed to the
// main frame with the unread count (WM_UNREAD_MAIL, as its second payload, PayloadOf<NewMailList>).
// A check that could not or did not read the headers hands none, and the notices show the
// count alone.
struct NewMailList {
    std::vector<NewMailItem> newest;  // newest first, at most kMaxNewMailItems
    unsigned more = 0;                // further new mails whose headers were not read
};

// The most headers one check reads: one round of commands however many mails are new.
inline constexpr unsigned kMaxNewMailItems = 20;

}  // namespace kestrel
