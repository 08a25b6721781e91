#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/NewMail.h"

class QFontMetrics;

namespace kestrel {

// One new mail as a line of the notices: who, about what, when (today: HH:mm, else M/d).
struct NewMailLine {
    QString sender;
    QString subject;
    QString time;  // empty when the mail gave no readable date
};

// The lines every notice shows of the new mail: the newest few, newest first, and how many
// more there are (the list's own rest and the mails whose headers were not read).
struct NewMailLines {
    static constexpr size_t kMaxLines = 5;

    std::vector<NewMailLine> lines;
    unsigned more = 0;

    static NewMailLines Of(const NewMailList& mail, const QDateTime& now);

    bool Empty() const { return lines.empty() && more == 0; }
    // "他 N 件", or empty when nothing is left out.
    QString MoreText() const;
    // Every line whole, and the rest's line last: the tray's tip and the desktop's notice.
    QStringList Texts() const;
};

// "sender  subject  time"; where it is wider than width, sender and subject are cut with an
// ellipsis and the time stays whole.
QString NewMailLineText(const NewMailLine& line);
QString ElidedNewMailLine(const NewMailLine& line, const QFontMetrics& metrics, int width);

}  // namespace kestrel
