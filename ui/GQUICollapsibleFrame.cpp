/*
 * Keeps the open state of a section in one place, the button's mExpanded, and derives what is
 * visible from it. A click runs DisclosableButtonClicked, which flips the state through SetOpen
 * and then emits StateChanged; a direct call of SetOpen emits nothing. The setters for widgets and
 * mode end in SetOpen with the current state, so the visibility rules stand in that one method.
 */
#include "ui/GQUICollapsibleFrame.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

GQUIExpandCollapseButton::GQUIExpandCollapseButton(bool expanded, QWidget* parent)
    : QToolButton(parent), mExpanded(expanded) {
  setStyleSheet(QStringLiteral("QToolButton { border: none }"));
}

GQUIExpandCollapseButton::~GQUIExpandCollapseButton() = default;

void GQUIExpandCollapseButton::SetExpanded(bool expanded) {
  mExpanded = expanded;
  update();
}

void GQUIExpandCollapseButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QRect r = option.rect;
  // Top of the 8-pixel square, centred vertically: with y 0 and height 20 it is 6, so the square
  // runs from 6 to 14 and the minus lies at 10.
  const int y0 = r.y() + r.height() / 2 - 4;
  QPainter painter(this);
  painter.drawLine(r.x() + 6, y0 + 4, r.x() + 10, y0 + 4);
  if (!mExpanded)
    painter.drawLine(r.x() + 8, y0 + 2, r.x() + 8, y0 + 6);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(r.x() + 4, y0, 8, 8);
}

GQUICollapsibleFrame::GQUICollapsibleFrame(QWidget* parent, const QString& expandedTitle,
                                           const QString& collapsedTitle, bool initiallyOpen, int paneId)
    : QWidget(parent),
      mExpandedTitle(expandedTitle),
      mCollapsedTitle(collapsedTitle),
      mTitleLabel(initiallyOpen ? expandedTitle : collapsedTitle),
      mButton(true),
      mLayout(this),
      mPaneId(paneId) {
  // The button was built as open; this sets the real state, to match the title chosen above.
  mButton.SetExpanded(initiallyOpen);
  mLayout.addWidget(&mButton, 0, 0);
  mLayout.addWidget(&mTitleLabel, 0, 1);
  // Spare space goes to the content row and the header column, which keeps the button and title
  // compact at the top left.
  mLayout.setRowStretch(1, 1);
  mLayout.setColumnStretch(2, 1);
  mLayout.setContentsMargins(5, 5, 5, 5);
  connect(&mButton, &QToolButton::clicked, this, &GQUICollapsibleFrame::DisclosableButtonClicked);
}

GQUICollapsibleFrame::~GQUICollapsibleFrame() = default;

void GQUICollapsibleFrame::DisclosableButtonClicked() {
  // Taken before SetOpen, which changes the very flag IsOpen and IsExpanded read.
  const bool open = !mButton.IsExpanded();
  SetOpen(open);
  emit StateChanged(mPaneId, open);
}

void GQUICollapsibleFrame::SetOpen(bool open) {
  mButton.SetExpanded(open);
  if (mContentWidget != nullptr)
    mContentWidget->setVisible(open && (mMode & kContentNeverShown) == 0);
  if (mHeaderWidget != nullptr) {
    bool visible = open;
    // Tested first, so "always" wins when both header flags are set: mode 3 keeps the header
    // visible.
    if ((mMode & kHeaderAlwaysShown) != 0)
      visible = true;
    else if ((mMode & kHeaderNeverShown) != 0)
      visible = false;
    mHeaderWidget->setVisible(visible);
  }
  mTitleLabel.setText(open ? mExpandedTitle : mCollapsedTitle);
  updateGeometry();
}

void GQUICollapsibleFrame::SetHeaderWidget(QWidget* widget) {
  if (widget == nullptr)
    return;
  if (mHeaderWidget != nullptr && mHeaderWidget != widget) {
    // Out of the layout, it would stay where it was, over its successor.
    mLayout.removeWidget(mHeaderWidget);
    mHeaderWidget->hide();
  }
  mHeaderWidget = widget;
  mLayout.addWidget(widget, 0, 2);
  SetOpen(IsOpen());
}

void GQUICollapsibleFrame::SetContentWidget(QWidget* widget) {
  if (widget == nullptr)
    return;
  if (mContentWidget != nullptr && mContentWidget != widget) {
    // Out of the layout, it would stay where it was, over its successor.
    mLayout.removeWidget(mContentWidget);
    mContentWidget->hide();
  }
  mContentWidget = widget;
  // Spans the columns of button, title and header.
  mLayout.addWidget(widget, 1, 0, 1, 3);
  SetOpen(IsOpen());
}

void GQUICollapsibleFrame::SetMode(int flags) {
  mMode = flags;
  SetOpen(IsOpen());
}
