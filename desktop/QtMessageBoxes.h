#pragma once

#include <QPointer>

#include <vector>

#include "platform/MessageBoxes.h"

class QMessageBox;
class QWidget;

namespace kestrel {

// Modal QMessageBox on the user-interface thread. The parent may be null (no owner window).
// Tell() shows a box of its own that is neither modal nor owned by the parent, in the middle
// of the screen; it goes when the user closes it, or with this object.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    ~QtMessageBoxes() override;
    QtMessageBoxes(const QtMessageBoxes&) = delete;
    QtMessageBoxes& operator=(const QtMessageBoxes&) = delete;
    void SetParent(QWidget* parent) { m_parent = parent; }
    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                   BoxButtons buttons) override;
    void Tell(const std::string& text, const std::string& caption, BoxIcon icon) override;

private:
    QWidget* m_parent;
    std::vector<QPointer<QMessageBox>> m_told;
};

}  // namespace kestrel
