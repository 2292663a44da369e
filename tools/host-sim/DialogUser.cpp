#include "tools/host-sim/DialogUser.h"

#include <algorithm>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include "tools/host-sim/DialogUserBridge.h"

namespace hostsim {

namespace {

struct StepForm {
  const char* name;
  size_t arguments;
};

// The step vocabulary: what a person does in the dialog.
const StepForm kSteps[] = {
    {"select", 1},      // pick the list entry whose text or Connector name is the argument
    {"all", 0},         // click "All"
    {"range", 1},       // click "Range:", click into the edit and type the text
    {"type", 2},        // click into the named line edit and type the text
    {"check", 1},       // make the named check box checked (a click when it is not)
    {"uncheck", 1},     // make the named check box unchecked
    {"click", 1},       // click the named button
    {"options", 0},     // open the "Options" frame
    {"alt-down", 0},    // press Alt (and hold it)
    {"alt-up", 0},      // release Alt
    {"screenshot", 1},  // save a PNG of the dialog
    {"wait", 1},        // let the dialog run for that many milliseconds (at most 10000)
    {"ok", 0},          // click OK (or Remove while Alt is held)
    {"cancel", 0},      // click Cancel
};

const StepForm* FindStep(const std::string& name) {
  for (const StepForm& form : kSteps)
    if (name == form.name)
      return &form;
  return nullptr;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

class DialogUser::Driver : public QObject {
 public:
  Driver(DialogUser& user, bool interactive) : user_(user), interactive_(interactive) {
    clock_.start();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }

  bool failed = false;
  bool sawDialog = false;
  size_t next = 0;

 private:
  void Fail(const std::string& why) {
    user_.err_ << "host-sim: error: dialog user: " << why << "\n";
    failed = true;
    // A failed step must not leave the dialog waiting for a person.
    if (QDialog* dialog = Dialog())
      dialog->reject();
  }

  static QDialog* Dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w))
        if (dialog->isVisible() && !qobject_cast<QMessageBox*>(dialog))
          return dialog;
    return nullptr;
  }

  void AnswerMessageBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible())
        continue;
      user_.out_ << "message: " << S(box->windowTitle()) << ": " << S(box->text()) << "\n";
      user_.out_.flush();
      QAbstractButton* button = box->defaultButton();
      if (!button && !box->buttons().isEmpty())
        button = box->buttons().first();
      if (button)
        QTest::mouseClick(button, Qt::LeftButton);
      else
        box->reject();
    }
  }

  void Tick() {
    // A step (OK runs the whole export) may bring up message boxes in nested
    // event loops: those are answered even while the step is still running.
    if (!interactive_ && !answering_) {
      answering_ = true;
      AnswerMessageBoxes();
      answering_ = false;
    }
    if (busy_)
      return;
    busy_ = true;
    QDialog* dialog = Dialog();
    if (dialog) {
      sawDialog = true;
      if (waitUntil_ > clock_.elapsed() || (!shotFile_.empty() && !TakeScreenshot(*dialog))) {
        busy_ = false;
        return;
      }
      if (next < user_.steps_.size()) {
        const std::vector<std::string> step = user_.steps_[next++];
        Run(*dialog, step);
      } else if (!interactive_) {
        user_.err_ << "host-sim: warning: dialog user: no steps left, pressing Cancel\n";
        dialog->reject();
      }
    } else if (!sawDialog && clock_.elapsed() > kWindowWaitMs && !interactive_) {
      Fail("the plug-in showed no dialog within " + std::to_string(kWindowWaitMs / 1000) + " s");
      timer_.stop();
    }
    busy_ = false;
  }

  template <class T>
  T* Find(QDialog& dialog, const std::string& name) {
    T* widget = dialog.findChild<T*>(Q(name));
    if (!widget)
      Fail("no " + std::string(T::staticMetaObject.className()) + " named \"" + name + "\" in the dialog");
    else if (!widget->isVisible())
      Fail("\"" + name + "\" is not visible");
    else if (!widget->isEnabled())
      Fail("\"" + name + "\" is disabled");
    else
      return widget;
    return nullptr;
  }

  // Check boxes and radio buttons take a click on their indicator or label
  // only (a wide one's middle may be neither); push buttons anywhere.
  void Click(QWidget* widget) {
    if (!widget)
      return;
    const bool indicator = qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget);
    const QPoint at = indicator ? QPoint(std::min(8, widget->width() / 2), widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  }

  void Select(QDialog& dialog, const std::string& wanted) {
    auto* list = Find<QComboBox>(dialog, "mPDFSettingsList");
    if (!list)
      return;
    int index = -1;
    for (int i = 0; i < list->count() && index < 0; ++i)
      if (S(list->itemText(i)) == wanted || S(list->itemData(i).toString()) == wanted)
        index = i;
    if (index < 0) {
      std::string offered;
      for (int i = 0; i < list->count(); ++i)
        offered += (i ? ", " : "") + S(list->itemText(i));
      Fail("no entry \"" + wanted + "\" in the list (offered: " + (offered.empty() ? "none" : offered) + ")");
      return;
    }
    // As a person does it: focus the list, then walk to the entry with the
    // arrow keys (a popup list would need a window manager's help).
    list->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
      QTest::keyClick(list, Qt::Key_Down);
    if (list->currentIndex() != index)
      Fail("could not select \"" + wanted + "\"");
  }

  void Type(QLineEdit* edit, const std::string& text) {
    if (!edit)
      return;
    Click(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, Q(text));
    if (S(edit->text()) != text)
      user_.err_ << "host-sim: warning: dialog user: the edit shows \"" << S(edit->text()) << "\" after typing \""
                 << text << "\"\n";
  }

  void SetChecked(QDialog& dialog, const std::string& name, bool wanted) {
    auto* box = Find<QCheckBox>(dialog, name);
    if (!box)
      return;
    for (int i = 0; i < 3 && (box->checkState() == Qt::Checked) != wanted; ++i)
      Click(box);
    if ((box->checkState() == Qt::Checked) != wanted)
      Fail("\"" + name + "\" did not become " + (wanted ? "checked" : "unchecked"));
  }

  QPushButton* DialogButton(QDialog& dialog, const char* name) { return Find<QPushButton>(dialog, name); }

  // The picture shows what the user sees once the dialog is still: a style
  // may fade a control into its new state (the Windows style does so for a
  // radio button or check box that was just clicked, for a few hundred
  // milliseconds), and a grab during the fade shows the old state. Waits,
  // bounded, while any of the dialog's animations runs; true once taken.
  bool TakeScreenshot(QDialog& dialog) {
    if (clock_.elapsed() < shotDeadline_)
      for (const QAbstractAnimation* animation : dialog.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
          return false;
    const std::string file = shotFile_;
    shotFile_.clear();
    if (!dialog.grab().save(Q(file), "PNG"))
      Fail("cannot write the screenshot " + file);
    return true;
  }

  void Run(QDialog& dialog, const std::vector<std::string>& step) {
    const std::string& name = step[0];
    user_.out_ << "user: " << name;
    for (size_t i = 1; i < step.size(); ++i)
      user_.out_ << " " << step[i];
    user_.out_ << "\n";
    user_.out_.flush();
    if (name == "select") {
      Select(dialog, step[1]);
    } else if (name == "all") {
      Click(Find<QRadioButton>(dialog, "mAllPages"));
    } else if (name == "range") {
      Click(Find<QRadioButton>(dialog, "mPageRange"));
      if (!failed)
        Type(Find<QLineEdit>(dialog, "mRangeEdit"), step[1]);
    } else if (name == "type") {
      Type(Find<QLineEdit>(dialog, step[1]), step[2]);
    } else if (name == "check" || name == "uncheck") {
      SetChecked(dialog, step[1], name == "check");
    } else if (name == "click") {
      Click(Find<QAbstractButton>(dialog, step[1]));
    } else if (name == "options") {
      QWidget* frame = Find<QWidget>(dialog, "mOptionsFrame");
      if (frame) {
        auto* button = frame->findChild<QToolButton*>();
        if (!button)
          Fail("the Options frame has no button");
        else
          Click(button);
      }
    } else if (name == "alt-down") {
      QTest::keyPress(&dialog, Qt::Key_Alt, Qt::AltModifier);
    } else if (name == "alt-up") {
      QTest::keyRelease(&dialog, Qt::Key_Alt);
    } else if (name == "screenshot") {
      shotFile_ = step[1];
      shotDeadline_ = clock_.elapsed() + kAnimationWaitMs;
      TakeScreenshot(dialog);
    } else if (name == "wait") {
      bool ok = false;
      const int ms = Q(step[1]).toInt(&ok);
      if (!ok || ms < 0 || ms > 10000)
        Fail("wait takes milliseconds from 0 to 10000, not \"" + step[1] + "\"");
      else
        waitUntil_ = clock_.elapsed() + ms;
    } else if (name == "ok") {
      Click(DialogButton(dialog, "mOkButton"));
    } else if (name == "cancel") {
      Click(DialogButton(dialog, "mCancelButton"));
    }
  }

  DialogUser& user_;
  bool interactive_;
  bool busy_ = false;
  bool answering_ = false;
  qint64 waitUntil_ = 0;
  static constexpr qint64 kAnimationWaitMs = 3000;
  std::string shotFile_;  // a screenshot waiting for the dialog to be still
  qint64 shotDeadline_ = 0;
  QElapsedTimer clock_;
  QTimer timer_;
};

DialogUser::DialogUser(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

DialogUser::~DialogUser() { delete driver_; }

bool DialogUser::CheckStep(const std::vector<std::string>& words, std::string& error) {
  if (words.empty()) {
    error = "user: a step is missing";
    return false;
  }
  const StepForm* form = FindStep(words[0]);
  if (!form) {
    error = "user: unknown step \"" + words[0] + "\"";
    return false;
  }
  if (words.size() - 1 != form->arguments) {
    error = "user: " + words[0] + " takes " + std::to_string(form->arguments) + " argument" +
            (form->arguments == 1 ? "" : "s");
    return false;
  }
  return true;
}

namespace {

void PrintCarried(void* context, int isError, const char* text) {
  auto* streams = static_cast<std::ostream**>(context);
  *streams[isError != 0 ? 1 : 0] << text << std::flush;
}

}  // namespace

void DialogUser::Begin(bool interactive) {
  delete driver_;
  driver_ = nullptr;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    driver_ = new Driver(*this, interactive);
    return;
  }
  if (carriedBegin_ == nullptr || carriedEnd_ == nullptr)
    return;
  std::vector<const char*> words;
  std::vector<int> counts;
  for (const std::vector<std::string>& step : steps_) {
    counts.push_back(static_cast<int>(step.size()));
    for (const std::string& word : step) words.push_back(word.c_str());
  }
  streams_[0] = &out_;
  streams_[1] = &err_;
  carried_ = reinterpret_cast<HostSimDialogUserBeginFn>(carriedBegin_)(
      words.data(), counts.data(), static_cast<int>(counts.size()), interactive ? 1 : 0, PrintCarried, streams_);
}

bool DialogUser::End() {
  if (carried_ != nullptr) {
    const bool ok = reinterpret_cast<HostSimDialogUserEndFn>(carriedEnd_)(carried_) != 0;
    carried_ = nullptr;
    steps_.clear();
    return ok;
  }
  if (!driver_) {
    const bool ok = steps_.empty();
    if (!ok)
      err_ << "host-sim: error: dialog user: the plug-in started no user interface; steps not run\n";
    steps_.clear();
    return ok;
  }
  bool ok = !driver_->failed;
  if (ok && !driver_->sawDialog && !steps_.empty()) {
    err_ << "host-sim: error: dialog user: the plug-in showed no dialog\n";
    ok = false;
  }
  if (ok && driver_->next < steps_.size()) {
    err_ << "host-sim: error: dialog user: the dialog closed with " << steps_.size() - driver_->next
         << " step(s) not run\n";
    ok = false;
  }
  delete driver_;
  driver_ = nullptr;
  steps_.clear();
  return ok;
}

}  // namespace hostsim
