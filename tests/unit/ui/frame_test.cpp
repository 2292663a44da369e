// The collapsible frame and its plus/minus button, used as a person does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "framework/messages/GUserMessage.h"
#include "tests/unit/ui/UITestSupport.h"
#include "ui/GQUICollapsibleFrame.h"
#include "ui/GQUIRuntime.h"

namespace {

// Qt must be running before a QWidget is constructed. The base fixture sees to that, and its
// TearDown comes after the test's local widgets are gone.
class FrameTest : public uitest::QtUITest {};

TEST_F(FrameTest, ClickingTheButtonOfAClosedFrameOpensIt) {
  QWidget window;
  auto* frame = new GQUICollapsibleFrame(&window, QStringLiteral("Options"), QStringLiteral("More options"), false, 7);
  auto* content = new QLabel(QStringLiteral("content"));
  auto* header = new QLabel(QStringLiteral("header"));
  frame->SetContentWidget(content);
  frame->SetHeaderWidget(header);
  // Created before window.show(): a child added to a window already shown stays hidden until shown
  // itself, and the visibility check below would fail.
  auto* sibling = new QLabel(QStringLiteral("sibling"), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(content->isVisible());
  EXPECT_FALSE(header->isVisible());
  EXPECT_EQ(frame->TitleLabel()->text(), QStringLiteral("More options"));
  EXPECT_FALSE(frame->Button()->IsExpanded());

  // The spy is attached after setup, so it counts the clicks alone. Each entry holds one
  // emission's arguments.
  QSignalSpy states(frame, &GQUICollapsibleFrame::StateChanged);
  QTest::mouseClick(frame->Button(), Qt::LeftButton);
  ASSERT_EQ(states.count(), 1);
  EXPECT_EQ(states[0][0].toInt(), 7) << "the pane id";
  EXPECT_EQ(states[0][1].toBool(), true);
  EXPECT_TRUE(content->isVisible());
  EXPECT_TRUE(header->isVisible());
  EXPECT_TRUE(sibling->isVisible()) << "nothing else is hidden";
  EXPECT_EQ(frame->TitleLabel()->text(), QStringLiteral("Options"));

  QTest::mouseClick(frame->Button(), Qt::LeftButton);
  ASSERT_EQ(states.count(), 2);
  EXPECT_EQ(states[1][1].toBool(), false);
  EXPECT_FALSE(content->isVisible());
}

TEST_F(FrameTest, ModeDecidesWhatShows) {
  struct Case {
    int mode;
    bool open;
    bool header;
    bool content;
  };
  // Columns are mode, open, header, content. In mode 0 both parts follow the open state, while
  // mode 2 keeps the header and lets only the content follow: closed gives true, false and open
  // gives true, true. No closed row shows content, and modes 4 and 5 hide it even when open.
  const Case cases[] = {
      {0, false, false, false}, {0, true, true, true},   {1, true, false, true},  {2, false, true, false},
      {2, true, true, true},    {3, false, true, false}, {4, true, true, false},  {5, true, false, false},
  };
  for (const Case& c : cases) {
    QWidget window;
    // Declared after the window so that it is destroyed first and leaves its parent; otherwise the
    // window would delete an object on the stack.
    GQUICollapsibleFrame frame(&window, QStringLiteral("Open"), QStringLiteral("Closed"), c.open, 1);
    auto* content = new QLabel(QStringLiteral("c"));
    auto* header = new QLabel(QStringLiteral("h"));
    frame.SetContentWidget(content);
    frame.SetHeaderWidget(header);
    frame.SetMode(c.mode);
    window.show();
    EXPECT_EQ(header->isVisible(), c.header) << "mode " << c.mode << (c.open ? " open" : " closed");
    EXPECT_EQ(content->isVisible(), c.content) << "mode " << c.mode << (c.open ? " open" : " closed");
  }
}

TEST_F(FrameTest, LayoutAndReplacingTheContent) {
  QWidget window;
  GQUICollapsibleFrame frame(&window, QStringLiteral("Options"), QStringLiteral("Options"), true, 0);
  QGridLayout* grid = frame.Layout();
  EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), frame.Button());
  EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), frame.TitleLabel());
  EXPECT_EQ(grid->rowStretch(1), 1);
  EXPECT_EQ(grid->columnStretch(2), 1);
  EXPECT_EQ(grid->contentsMargins(), QMargins(5, 5, 5, 5));

  auto* first = new QLabel(QStringLiteral("first"));
  frame.SetContentWidget(first);
  auto* second = new QLabel(QStringLiteral("second"));
  frame.SetContentWidget(second);
  window.show();
  // These starting values can't match the expected rectangle, so a widget absent from the layout
  // fails the check. QRect packs four numbers into one comparison: column as x, row as y, then the
  // spans as width and height.
  int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(second), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(QRect(column, row, columnSpan, rowSpan), QRect(0, 1, 3, 1)) << "row 1, three columns";
  EXPECT_EQ(grid->indexOf(first), -1) << "the old content left the layout";
  EXPECT_EQ(first->parent(), &frame) << "and was not deleted";
  EXPECT_TRUE(second->isVisible());
  frame.SetContentWidget(nullptr);
  EXPECT_EQ(frame.ContentWidget(), second) << "a null widget changes nothing";
}

TEST_F(FrameTest, ButtonPaintsPlusWhenClosedAndMinusWhenOpen) {
  GQUIExpandCollapseButton button(false);
  button.resize(16, 16);
  // Magenta for Dark tells the square from the bars. Both text roles are black, so the check holds
  // whichever one the pen uses.
  QPalette palette = button.palette();
  palette.setColor(QPalette::Dark, QColor(255, 0, 255));
  palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
  button.setPalette(palette);
  EXPECT_EQ(button.styleSheet(), QStringLiteral("QToolButton { border: none }"));
  // y0 is 4, so the probed corners are (4, 4) and (12, 12), around a centre of (8, 8). The bars
  // are probed off that centre, at (7, 8) and (8, 6), because both would cover the crossing point.
  const int y0 = 16 / 2 - 4;
  // Each call renders the button anew, so the same lambda sees the change made by SetExpanded;
  // grab() works without showing the widget.
  auto pixel = [&](int x, int y) { return QColor(button.grab().toImage().pixel(x, y)); };
  // The square's corner in the Dark colour, the bars in the pen colour.
  EXPECT_EQ(pixel(4, y0), QColor(255, 0, 255));
  EXPECT_EQ(pixel(12, y0 + 8), QColor(255, 0, 255));
  EXPECT_EQ(pixel(7, y0 + 4), QColor(0, 0, 0)) << "the horizontal bar";
  EXPECT_EQ(pixel(8, y0 + 2), QColor(0, 0, 0)) << "the vertical bar of the plus";
  button.SetExpanded(true);
  EXPECT_EQ(pixel(7, y0 + 4), QColor(0, 0, 0)) << "the minus stays";
  EXPECT_NE(pixel(8, y0 + 2), QColor(0, 0, 0)) << "no vertical bar when open";
}

}  // namespace
