#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>

#include "ui/DialogKit.h"

namespace kestrel {

// What the chat windows share: the dialog kit's font at 9 points, layout in its dialog units,
// and the habit of coming to the top of the window stack when they are painted.
class ChatDialog : public QDialog {
public:
    // Dialog units of the dialog font to pixels.
    QRect Dlu(int x, int y, int width, int height) const;

    // The font of the member lines: they are padded in bytes ("%-20s"), so their columns line
    // up only where a double-byte character is exactly two single-byte ones wide. IPAGothic,
    // or the system's fixed-width font without it.
    static QFont MemberLineFont();

protected:
    ChatDialog(int widthDlu, int heightDlu, const char* captionUtf8, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    DialogUnits m_units;
    bool m_raised = false;
};

}  // namespace kestrel
