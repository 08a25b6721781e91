// The real message boxes: a notice that is told, not asked, keeps nothing waiting.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desktop/QtMessageBoxes.h"
#include "res/Cp932.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

std::vector<QPointer<QMessageBox>> OpenBoxes() {
    std::vector<QPointer<QMessageBox>> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            out.emplace_back(box);
    }
    return out;
}

TEST(QtMessageBoxes, AToldNoticeIsShownWithoutHoldingTheCallerAndGoesWhenClosed) {
    auto boxes = std::make_unique<QtMessageBoxes>();
    // Tell returns with the box up: a modal one would not return before it is answered.
    boxes->Tell(utf8ToCp932("保存しました。"), utf8ToCp932("お知らせ"), BoxIcon::Information);
    std::vector<QPointer<QMessageBox>> open = OpenBoxes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_FALSE(open[0]->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(open[0]->windowTitle(), QStringLiteral("お知らせ"));
    EXPECT_EQ(open[0]->text(), QStringLiteral("保存しました。"));
    EXPECT_EQ(open[0]->icon(), QMessageBox::Information);

    open[0]->close();
    EXPECT_TRUE(test::SpinUntil([&] { return open[0].isNull(); }));

    // One the user leaves open goes with the boxes' owner at the program's end.
    boxes->Tell("a", "b", BoxIcon::Warning);
    open = OpenBoxes();
    ASSERT_EQ(open.size(), 1u);
    boxes.reset();
    EXPECT_TRUE(open[0].isNull());
}

}  // namespace
}  // namespace kestrel
