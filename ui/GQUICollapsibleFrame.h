#pragma once
// A titled section that the user opens and closes with a small plus/minus
// button (GQUIExpandCollapseButton). The content widget shows only while
// open; a header widget beside the title follows the mode flags.
#include <QLabel>
#include <QGridLayout>
#include <QString>
#include <QToolButton>
#include <QWidget>

class GQUIExpandCollapseButton : public QToolButton {
  Q_OBJECT

 public:
  explicit GQUIExpandCollapseButton(bool expanded, QWidget* parent = nullptr);
  ~GQUIExpandCollapseButton() override;
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return mExpanded; }

 protected:
  // The tool button, then a minus (open) or plus (closed) in an 8 x 8 square
  // drawn in the palette's Dark colour.
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mExpanded;
};

class GQUICollapsibleFrame : public QWidget {
  Q_OBJECT

 public:
  enum Mode {
    kHeaderNeverShown = 1,
    kHeaderAlwaysShown = 2,
    kContentNeverShown = 4,
  };

  GQUICollapsibleFrame(QWidget* parent, const QString& expandedTitle, const QString& collapsedTitle,
                       bool initiallyOpen, int paneId);
  ~GQUICollapsibleFrame() override;

  void SetOpen(bool open);
  bool IsOpen() const { return mButton.IsExpanded(); }
  // Each takes the previous widget out of the layout without deleting it;
  // a null widget changes nothing. All three re-apply the open state.
  void SetContentWidget(QWidget* widget);
  void SetHeaderWidget(QWidget* widget);
  void SetMode(int flags);

  QWidget* ContentWidget() const { return mContentWidget; }
  QWidget* HeaderWidget() const { return mHeaderWidget; }
  QLabel* TitleLabel() { return &mTitleLabel; }
  GQUIExpandCollapseButton* Button() { return &mButton; }
  QGridLayout* Layout() { return &mLayout; }

 signals:
  void StateChanged(int inPaneID, bool inState);

 public slots:
  void DisclosableButtonClicked();

 private:
  QString mExpandedTitle;
  QString mCollapsedTitle;
  QLabel mTitleLabel;
  QWidget* mContentWidget = nullptr;
  QWidget* mHeaderWidget = nullptr;
  GQUIExpandCollapseButton mButton;
  QGridLayout mLayout;
  int mMode = 0;
  int mPaneId;
};
