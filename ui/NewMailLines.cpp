/*
 * Turns a checked NewMailList into the short lines the notices show. Of takes at most kMaxLines of
 * the newest mails, each with its formatted time, and folds the rest into a count. Texts gives
 * every line whole, with the count's line last. ElidedNewMailLine fits one line into a pixel width
 * and keeps its time whole.
 */
#include "ui/NewMailLines.h"

#include <QFontMetrics>

#include <algorithm>

#include "res/TextsFrame.h"

namespace kestrel {

namespace {

const QString kGap = QStringLiteral("  ");

QString TimeOf(const QDateTime& date, const QDateTime& now) {
    if (!date.isValid()) return {};
    const QDateTime local = date.toLocalTime();
    // A mail from the same local calendar day as now shows its clock time, and any other day shows
    // month and day without padding: for example 14:05 today, or 3/7 otherwise.
    if (local.date() == now.toLocalTime().date()) return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("M/d"));
}

QString WhoAndWhat(const NewMailLine& line) {
    if (line.sender.isEmpty()) return line.subject;
    if (line.subject.isEmpty()) return line.sender;
    return line.sender + kGap + line.subject;
}

}  // namespace

NewMailLines NewMailLines::Of(const NewMailList& mail, const QDateTime& now) {
    NewMailLines result;
    const size_t shown = std::min(mail.newest.size(), kMaxLines);
    for (size_t i = 0; i < shown; ++i) {
        const NewMailItem& item = mail.newest[i];
        result.lines.push_back({item.sender, item.subject, TimeOf(item.date, now)});
    }
    // Worked: with 8 mails in newest and mail.more 2, shown is 5, so more is 3 + 2 = 5.
    result.more = static_cast<unsigned>(mail.newest.size() - shown) + mail.more;
    return result;
}

QString NewMailLines::MoreText() const {
    if (more == 0) return {};
    return QString::fromUtf8(txt::kMoreMailFormat).arg(more);
}

QStringList NewMailLines::Texts() const {
    QStringList texts;
    for (const NewMailLine& line : lines) texts << NewMailLineText(line);
    if (more) texts << MoreText();
    return texts;
}

QString NewMailLineText(const NewMailLine& line) {
    const QString head = WhoAndWhat(line);
    if (line.time.isEmpty()) return head;
    return head + kGap + line.time;
}

QString ElidedNewMailLine(const NewMailLine& line, const QFontMetrics& metrics, int width) {
    const QString tail = line.time.isEmpty() ? QString() : kGap + line.time;
    // The text gets whatever the time's width leaves. This is floored at 0 rather than going
    // negative when the time alone is wider than width.
    const int room = std::max(0, width - metrics.horizontalAdvance(tail));
    return metrics.elidedText(WhoAndWhat(line), Qt::ElideRight, room) + tail;
}

}  // namespace kestrel
