/*
 * Fills the news popup with the newly posted groups and starts the news reader on the one picked.
 * InitNotice runs on the first show. It splits the blank-separated CP932 group string into at most
 * MAX_GROUPS names and inserts each at its sorted place, keeping the name's bytes on the item. A
 * double-click or the read button hands those bytes, cut to the group text limit, to the launcher.
 * Escape or closing the window ends the launcher's news conversation before the dialog closes.
 */
#include "ui/NewsNoticeDlg.h"

#include <QByteArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/QtText.h"
#include "readers/ReaderLauncher.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "res/TextsReaders.h"

namespace kestrel {

namespace {

constexpr size_t kGroupTextLimit = 255;
constexpr int kGroupBytesRole = Qt::UserRole;

}  // namespace

NewsNoticeDlg::NewsNoticeDlg(ReaderLauncher& launcher, int widthDlu, int heightDlu,
                             const char* captionUtf8, QWidget* parent)
    : NoticeDlg(launcher, widthDlu, heightDlu, captionUtf8, parent) {}

// Worked: "a  b" with maxGroups 5 gives {"a", "b"}. The loop stops once maxGroups names are taken,
// even if more text is left.
std::vector<std::string> NewsNoticeDlg::SplitGroups(const std::string& groups, size_t maxGroups) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < groups.size() && names.size() < maxGroups) {
        size_t blank = groups.find(' ', start);
        if (blank == std::string::npos) blank = groups.size();  // a last name without its blank
        // An empty piece from a leading or doubled blank is skipped and does not count toward
        // maxGroups.
        if (blank > start) names.push_back(groups.substr(start, blank - start));
        start = blank + 1;
    }
    return names;
}

std::string NewsNoticeDlg::LimitGroupText(const std::string& group) {
    // Keeps only the leading bytes that Cp932PrefixLength allows for a limit of kGroupTextLimit.
    return group.substr(0, Cp932PrefixLength(group, kGroupTextLimit));
}

// Must run before the dialog is shown, because InitNotice and OnReadArticles use m_header and
// m_groups without checking them.
void NewsNoticeDlg::BuildNewsControls(const QRect& headerDlu, const QRect& listDlu,
                                      const QRect& readDlu) {
    m_header = AddCentredText("header", headerDlu);
    m_header->setText(QString::fromUtf8(txt::kNewArticles));
    m_groups = new QListWidget(this);
    m_groups->setObjectName(QStringLiteral("groups"));
    m_groups->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groups->setGeometry(listDlu);
    connect(m_groups, &QListWidget::itemDoubleClicked, this, [this] { OnReadArticles(); });
    QPushButton* read = AddButton("readArticles", txt::kReadArticles, readDlu);
    connect(read, &QPushButton::clicked, this, [this] { OnReadArticles(); });
}

void NewsNoticeDlg::InitNotice() {
    if (!m_newGroups.empty()) {
        m_header->setText(QString::fromUtf8(txt::kNewArticles));
        m_noNews = false;
        m_groups->clear();
        for (const std::string& group : SplitGroups(m_newGroups, MAX_GROUPS)) AddGroupSorted(group);
    } else {
        m_header->setText(QString::fromUtf8(txt::kNoNewArticles));
        m_noNews = true;
    }
}

void NewsNoticeDlg::AddGroupSorted(const std::string& group) {
    // A sorted list box: alphabetical without regard to case, equal names in arrival order.
    const QString text = FromCp932(group);
    int row = 0;
    while (row < m_groups->count()) {
        const QString other = m_groups->item(row)->text();
        int order = QString::compare(text, other, Qt::CaseInsensitive);
        // Names that differ only in case are ordered case-sensitively. For example, a new "Alt"
        // goes before an existing "alt".
        if (order == 0) order = QString::compare(text, other, Qt::CaseSensitive);
        // The loop stops only on a strictly smaller name, so an exact duplicate lands after its
        // twin.
        if (order < 0) break;
        ++row;
    }
    auto* item = new QListWidgetItem(text);
    // The reader gets the name's own bytes, not a round trip through Unicode.
    item->setData(kGroupBytesRole, QByteArray(group.data(), static_cast<qsizetype>(group.size())));
    m_groups->insertItem(row, item);
}

void NewsNoticeDlg::OnReadArticles() {
    const QList<QListWidgetItem*> selected = m_groups->selectedItems();
    // The button with nothing selected does nothing.
    if (selected.isEmpty()) return;
    const QByteArray bytes = selected.constFirst()->data(kGroupBytesRole).toByteArray();
    m_launcher.LaunchNewsReader(LimitGroupText(bytes.toStdString()));
}

void NewsNoticeDlg::reject() {
    m_launcher.CloseNewsConversation();
    QDialog::reject();
}

}  // namespace kestrel
