/*
 * Builds the tray's context menu from the entry lists given by TrayMenuEntries and
 * PlacesMenuEntries. The fixed items are made once in the constructor. The places submenu, with
 * its presence items, is rebuilt on each Update. Before each showing, the menu pulls a fresh state
 * from m_source. Every trigger goes through chosen, which emits placeChosen with the place's CP932
 * text for place ids and commandChosen for the rest. m_items maps each live id to its action.
 */
#include "ui/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/QtText.h"

namespace kestrel {

namespace {

void applyState(QAction* action, const TrayMenuEntry& entry) {
    action->setEnabled(entry.enabled);
    action->setChecked(entry.checked);
}

}  // namespace

TrayMenu::TrayMenu(QObject* parent) : QObject(parent), m_menu(std::make_unique<QMenu>()) {
    m_placesMenu = new QMenu(m_menu.get());
    // A default state is used only for the layout; enabled and checked states arrive with the
    // first Update.
    for (const TrayMenuEntry& entry : TrayMenuEntries(TrayMenuState{})) {
        switch (entry.kind) {
            case TrayEntryKind::Separator:
                m_menu->addSeparator();
                break;
            case TrayEntryKind::Submenu:
                m_placesMenu->setTitle(FromCp932(entry.text));
                m_menu->addMenu(m_placesMenu);
                break;
            case TrayEntryKind::Item: {
                QAction* action = m_menu->addAction(FromCp932(entry.text));
                const unsigned id = entry.id;
                // The id is captured by value, so each action reports its own id through chosen.
                connect(action, &QAction::triggered, this, [this, id] { chosen(id); });
                m_items[id] = action;
                break;
            }
        }
    }
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_source) Update(m_source());
    });
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::Update(const TrayMenuState& state) {
    for (const TrayMenuEntry& entry : TrayMenuEntries(state)) {
        if (entry.kind != TrayEntryKind::Item) continue;
        // at() throws std::out_of_range for an Item id the constructor did not make, so
        // TrayMenuEntries must give the same items for every state.
        applyState(m_items.at(entry.id), entry);
    }
    rebuildPlaces(state);
}

void TrayMenu::rebuildPlaces(const TrayMenuState& state) {
    // The old place, away and present ids leave m_items first, so Action returns null for them
    // until they are made again below.
    for (const auto& [id, text] : m_placeTexts) m_items.erase(id);
    m_items.erase(ID_TRAY_AWAY);
    m_items.erase(ID_TRAY_PRESENT);
    m_placeTexts.clear();
    // Not deleted at once: Update may run from the handler of one of these items.
    for (QAction* old : m_placesMenu->actions()) {
        m_placesMenu->removeAction(old);
        old->deleteLater();
    }

    for (const TrayMenuEntry& entry : PlacesMenuEntries(state)) {
        if (entry.kind == TrayEntryKind::Separator) {
            m_placesMenu->addSeparator();
            continue;
        }
        QAction* action = m_placesMenu->addAction(FromCp932(entry.text));
        // Every submenu entry is checkable, so the checked place and presence show their marks.
        action->setCheckable(true);
        applyState(action, entry);
        const unsigned id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { chosen(id); });
        m_items[id] = action;
        // Only place ids keep their text, for chosen to emit.
        if (IsTrayPlaceId(id)) m_placeTexts[id] = entry.text;
    }
}

void TrayMenu::Open(const QPoint& at) {
    const int width = m_menu->sizeHint().width();
    // The menu opens with its right edge at the point; e.g. at x = 1900 with a width of 200, its
    // left edge is at 1700.
    m_menu->popup(QPoint(at.x() - width, at.y()));
}

QAction* TrayMenu::Action(unsigned id) const {
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void TrayMenu::chosen(unsigned id) {
    if (IsTrayPlaceId(id)) {
        const auto it = m_placeTexts.find(id);
        // For a place id with no kept text, nothing is emitted.
        if (it == m_placeTexts.end()) return;
        // Copied: the handler may open the menu again, which makes the places anew.
        const std::string place = it->second;
        emit placeChosen(id, place);
        return;
    }
    emit commandChosen(id);
}

}  // namespace kestrel
