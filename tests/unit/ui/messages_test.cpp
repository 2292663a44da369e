// The two Qt user-message handlers, answered through real clicks and keys.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "framework/messages/GUserMessage.h"
#ifdef _WIN32
#include "platform/PWin32Api.h"
#endif
#include "tests/unit/ui/UITestSupport.h"
#include "ui/GCSPUUserMessage.h"
#include "ui/GQUIRuntime.h"
#include "ui/GQUIUserMessage.h"
#include "ui/text/GQtText.h"

namespace {

// How the simulated user leaves a box. The first four click the standard button of that name;
// kEscape sends the Escape key to the box instead, so it needs no button.
enum class Answer { kOk, kCancel, kYes, kNo, kEscape };

// What the user saw.
struct Seen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Starts as the opposite of what the framework handler's test expects, so that check cannot pass
  // on a record which no box has filled.
  bool quitOnClose = true;
  QPoint centreOffset;  // frame centre minus the cursor screen's centre
};

// Written by the callback while a box is open and read by the test once the handler call has
// returned. Nothing resets it between boxes, so the tests pair it with ModalWasShown to tell a
// fresh record from an old one.
Seen gSeen;

// Must be called before the handler call it answers, because that call blocks until the box is
// closed. The callback then runs from inside the box, notes what it shows in gSeen and gives the
// answer. The answer is captured by value, as this function has returned by then.
void AnswerWith(Answer answer) {
  uitest::WhenModalShown([answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    gSeen.title = box->windowTitle();
    gSeen.text = box->text();
    gSeen.icon = box->icon();
    gSeen.quitOnClose = box->testAttribute(Qt::WA_QuitOnClose);
    // screenAt gives null for a point on no screen. SetUp has put the cursor near the primary
    // screen's centre, so there is a screen to measure against.
    const QRect screen = QGuiApplication::screenAt(QCursor::pos())->geometry();
    gSeen.centreOffset = box->frameGeometry().center() - screen.center();
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    switch (answer) {
      case Answer::kOk: button = QMessageBox::Ok; break;
      case Answer::kCancel: button = QMessageBox::Cancel; break;
      case Answer::kYes: button = QMessageBox::Yes; break;
      case Answer::kNo: button = QMessageBox::No; break;
      case Answer::kEscape:
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    // Null when the box was built without this standard button, so the lookup also checks which
    // choices the user is offered.
    QAbstractButton* b = box->button(button);
    ASSERT_NE(b, nullptr) << "the box offers the button";
    QTest::mouseClick(b, Qt::LeftButton);
  });
}

class MessagesTest : public uitest::QtUITest {
 protected:
  void SetUp() override {
    QtUITest::SetUp();
    // The cursor is put off the centre on purpose: a box centred on the cursor instead of on its
    // screen would give an offset of about (17, -9) and fail the check that allows 1.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center() + QPoint(17, -9));
  }
};

TEST_F(MessagesTest, FrameworkHandlerAnswersLikeTheUser) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop run all three operations, which share this signature.
    bool (GQUIUserMessage::*operation)(const GString&, const GString&);
    Answer answer;
    // True means that the user backed out: Cancel, No and Escape give true, OK and Yes give false.
    bool result;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {"warning OK", &GQUIUserMessage::ShowWarning, Answer::kOk, false, QMessageBox::Warning},
      {"warning Cancel", &GQUIUserMessage::ShowWarning, Answer::kCancel, true, QMessageBox::Warning},
      {"warning closed", &GQUIUserMessage::ShowWarning, Answer::kEscape, true, QMessageBox::Warning},
      {"question Yes", &GQUIUserMessage::AskQuestion, Answer::kYes, false, QMessageBox::Question},
      {"question No", &GQUIUserMessage::AskQuestion, Answer::kNo, true, QMessageBox::Question},
      {"confirm OK", &GQUIUserMessage::ConfirmAlert, Answer::kOk, false, QMessageBox::Warning},
  };
  GQUIUserMessage* handler = new GQUIUserMessage;
  SetUserMessage(handler);  // ConfirmAlert asks the installed handler
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerWith(c.answer);
    EXPECT_EQ((handler->*c.operation)(GString("Title"), GString("Line one\r\nLine two")), c.result);
    EXPECT_TRUE(uitest::ModalWasShown());
    EXPECT_EQ(gSeen.icon, c.icon);
    EXPECT_EQ(gSeen.text, QStringLiteral("Line one\nLine two")) << "CR LF shows as one line end";
    EXPECT_FALSE(gSeen.quitOnClose) << "closing the box never ends the shared application";
    // One pixel is allowed because QRect::center rounds to whole pixels: a rectangle from x = 0 to
    // 99 has its centre at 49, not 49.5.
    EXPECT_LE(std::abs(gSeen.centreOffset.x()), 1);
    EXPECT_LE(std::abs(gSeen.centreOffset.y()), 1) << "centred on the screen under the cursor";
  }
  // ShowError comes last, so the icon checked after the loop belongs to the error box.
  for (auto show : {&GQUIUserMessage::ShowInformation, &GQUIUserMessage::ShowError}) {
    AnswerWith(Answer::kOk);
    (handler->*show)(GString("T"), GString("x"));
    EXPECT_TRUE(uitest::ModalWasShown());
    EXPECT_EQ(gSeen.title, QStringLiteral("T"));
  }
  EXPECT_EQ(gSeen.icon, QMessageBox::Critical);
}

TEST_F(MessagesTest, PluginHandlerShowsStandardBoxes) {
  GCSPUUserMessage handler;
  struct Case {
    Answer answer;
    bool result;
  };
  for (const Case& c : {Case{Answer::kOk, false}, Case{Answer::kCancel, true}, Case{Answer::kEscape, true}}) {
    AnswerWith(c.answer);
    // A lone CR counts as a line end too, so "a\rb" reaches the box as "a\nb".
    EXPECT_EQ(handler.ShowWarning(GString("Careful"), GString("a\rb")), c.result);
    EXPECT_TRUE(uitest::ModalWasShown());
    EXPECT_EQ(gSeen.icon, QMessageBox::Warning);
    EXPECT_EQ(gSeen.text, QStringLiteral("a\nb"));
  }
  AnswerWith(Answer::kOk);
  handler.ShowError(GString("Export to Connector error"), GString("Plug-in Error: PARM"));
  EXPECT_EQ(gSeen.icon, QMessageBox::Critical);
  EXPECT_EQ(gSeen.title, QStringLiteral("Export to Connector error"));
  AnswerWith(Answer::kOk);
  handler.ShowInformation(GString("Done"), GString("x"));
  EXPECT_EQ(gSeen.icon, QMessageBox::Information);
}

// The flag is passed by reference. It starts false, the ticked box turns it to true during the
// first call, and the second call finds it true and returns at once.
TEST_F(MessagesTest, SuppressibleAlertSetsItsFlagAndStaysQuietOnceSet) {
  GQUIUserMessage handler;
  bool dontShowAgain = false;
  uitest::WhenModalShown([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Don't show this message again"));
    // The click lands near the left edge at half height, on the tick square. The check box may be
    // wider than its text, and a click on the blank rest would not toggle it.
    QTest::mouseClick(box->checkBox(), Qt::LeftButton, {}, QPoint(4, box->checkBox()->height() / 2));
    QTest::keyClick(box, Qt::Key_Return);
  });
  // The result tells only whether the alert was accepted, so the shown and accepted alert and the
  // suppressed one both give false.
  EXPECT_FALSE(handler.ShowSuppressibleAlert(GString("T"), GString("x"), dontShowAgain, 0)) << "accepted";
  EXPECT_TRUE(uitest::ModalWasShown());
  EXPECT_TRUE(dontShowAgain);
  // Set already: nothing is shown (no modal window ever appears).
  EXPECT_FALSE(handler.ShowSuppressibleAlert(GString("T"), GString("x"), dontShowAgain, 1));
  // No callback was armed for the second call, so a box would have waited there for an answer.
  // This checks that no modal window is left either.
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || QApplication::activeModalWidget() == nullptr);
}

TEST_F(MessagesTest, PasswordCreationRepeatsUntilTheFieldsMatch) {
  GQUIUserMessage handler;
  // Starts with a value, so the checks below can tell that the call replaced it.
  GString password("old");
  // First round: the two fields differ, then the warning, then a match.
  uitest::WhenModalShown([](QWidget* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("mPassword")), QStringLiteral("abc"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("mConfirm")), QStringLiteral("abd"));
    // Each callback arms the next one before it presses the key that leads to the next window.
    // Armed after the key, the callback could come too late for a window that opens while the key
    // is handled.
    uitest::WhenModalShown([](QWidget* warning) {
      EXPECT_EQ(qobject_cast<QMessageBox*>(warning)->text(), QStringLiteral("Passwords do not match"));
      // The dialog comes back after the warning. The result is "s3cret" alone, so the "abc" and
      // "abd" of the first round must be gone by then; left in place, they would make the fields
      // differ again.
      uitest::WhenModalShown([](QWidget* again) {
        QTest::keyClicks(again->findChild<QLineEdit*>(QStringLiteral("mPassword")), QStringLiteral("s3cret"));
        QTest::keyClicks(again->findChild<QLineEdit*>(QStringLiteral("mConfirm")), QStringLiteral("s3cret"));
        QTest::keyClick(again, Qt::Key_Return);
      });
      QTest::keyClick(warning, Qt::Key_Return);
    });
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  // Here true means that a password was entered, the reverse of the message calls, where true
  // means backed out.
  EXPECT_TRUE(handler.CreatePassword(GString("New password"), GString(""), password));
  EXPECT_EQ(password.ToUTF8(), "s3cret");

  // The password still holds "s3cret" when this call starts, so the empty value afterwards shows
  // that cancelling clears it.
  uitest::WhenModalShown([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_FALSE(handler.AskPassword(GString("Password"), GString("For the package"), password));
  EXPECT_TRUE(password.IsEmpty()) << "a cancelled entry leaves no password behind";
}

#ifdef _WIN32
// Keys as a person presses them, into whatever window has the keyboard; true
// when the system took every one.
bool PressKeys(const std::u16string& text, WORD finalKey) {
  // Each UTF-16 unit takes a press and a release, and the final key two more: "chosen.pdf" has 10
  // units and gives 22 events.
  std::vector<INPUT> keys;
  for (char16_t unit : text) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT key = {};
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = unit;
      // With KEYEVENTF_UNICODE the scan field carries the character itself and the virtual key
      // stays 0, so the text does not depend on the keyboard layout.
      key.ki.dwFlags = KEYEVENTF_UNICODE | up;
      keys.push_back(key);
    }
  }
  for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
    INPUT key = {};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = finalKey;
    key.ki.dwFlags = up;
    keys.push_back(key);
  }
  const UINT count = static_cast<UINT>(keys.size());
  // SendInput returns how many events it put into the input stream; any smaller number means that
  // some keys were refused.
  return SendInput(count, keys.data(), sizeof(INPUT)) == count;
}

// The system's dialogs are of this window class; Qt's windows are not.
constexpr wchar_t kSystemDialogClass[] = L"#32770";

// Closes every system dialog this thread shows, as its close box does.
void CloseSystemDialogs() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        // Room for 15 characters and the terminator. A longer class name is cut to that length and
        // cannot equal the six characters looked for.
        wchar_t name[16] = {};
        if (GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, kSystemDialogClass) == 0)
          PostMessageW(window, WM_CLOSE, 0, 0);
        // TRUE keeps the enumeration going, so one match does not end the search. The close
        // message is posted, not sent, so no dialog handles it during the enumeration.
        return TRUE;
      },
      0);
}
#endif

// Types text into the file chooser's name field, then presses finalKey.
// Qt's own chooser takes QTest's keys. On Windows Qt shows the system's file
// dialog, a window Qt does not own: the keys go to it as the system's input
// once it is there, and a dialog that is still open 5 s later is closed with
// a failure (bounded waits, from the dialog's own message loop).
void TypeIntoFileChooser(QWidget* chooser, const QString& text, Qt::Key finalKey) {
  // Found only when Qt draws the chooser itself. Empty text types nothing, and the final key alone
  // then decides.
  if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QTest::keyClicks(name, text);
    QTest::keyClick(name, finalKey);
    return;
  }
#ifdef _WIN32
  // The title, text and key are copied because the callbacks below run after this function has
  // returned.
  const std::wstring title = chooser->windowTitle().toStdWString();
  const std::u16string typed = text.toStdU16String();
  const WORD key = finalKey == Qt::Key_Escape ? VK_ESCAPE : VK_RETURN;
  // Shared by the two callbacks: the condition stores the handle it finds and the action reads it.
  auto dialog = std::make_shared<HWND>(nullptr);
  uitest::WhenReady(
      [dialog, title] {
        *dialog = FindWindowW(kSystemDialogClass, title.c_str());
        // The window can exist before it is visible, and keys sent that early would go elsewhere.
        return *dialog != nullptr && IsWindowVisible(*dialog);
      },
      [dialog, typed, key] {
        const HWND native = *dialog;
        // The system may refuse the foreground; keys that go astray leave the
        // dialog open, which the watch below sees.
        SetForegroundWindow(native);
        EXPECT_TRUE(PressKeys(typed, key)) << "SendInput did not send every key: error " << GetLastError();
        uitest::WhenReady([native] { return !IsWindow(native) || !IsWindowVisible(native); }, [] {}, 5000,
                          [native] {
                            ADD_FAILURE() << "the system file dialog was still open 5 s after the keys";
                            // Closing the dialog lets the blocked chooser call return, so the test
                            // fails instead of hanging.
                            PostMessageW(native, WM_CLOSE, 0, 0);
                          });
      },
      5000,
      [] {
        ADD_FAILURE() << "no system file dialog was shown within 5 s";
        // No handle is known here, so the dialogs are found by their class, and Qt's own windows
        // are closed as well.
        CloseSystemDialogs();
        uitest::CloseAllWindows();
      });
#else
  ADD_FAILURE() << "the file chooser has no name field";
  chooser->close();
#endif
}

TEST_F(MessagesTest, FileChooserGivesTheChosenFileOrCancelled) {
  const QString folder = uitest::RunFolder();
  // Creates an empty file, since a chooser for opening accepts only a file that exists. The
  // temporary QFile closes it at the end of the statement.
  QFile(folder + QStringLiteral("/chosen.pdf")).open(QIODevice::WriteOnly);
  GQUIUserMessage handler;
  GFileChooserRequest request;
  request.title = GString("Choose a PDF");
  request.startFolder = FromQtFilePath(folder);
  request.types = {GString("*.pdf")};
  GPathName chosen;
  uitest::WhenModalShown([](QWidget* dialog) {
    ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a PDF"));
    TypeIntoFileChooser(dialog, QStringLiteral("chosen.pdf"), Qt::Key_Return);
  });
  EXPECT_FALSE(handler.ChooseFileToOpenOfType(request, chosen)) << "not cancelled";
  EXPECT_EQ(ToQtFilePath(chosen), folder + QStringLiteral("/chosen.pdf"));

  uitest::WhenModalShown([](QWidget* dialog) { TypeIntoFileChooser(dialog, QString(), Qt::Key_Escape); });
  GPathName none;
  EXPECT_TRUE(handler.ChooseFileToOpen(request, none)) << "cancelled";
  EXPECT_TRUE(none.IsEmpty());
}

// A plain TEST without the Qt fixture, because it starts and stops the runtime itself and needs
// the time after the stop.
TEST(MessagesWithoutQt, AfterTheShutDownErrorsShowNothing) {
  uitest::ScopedSettings settings;
  InitializeQtUI();
  SetUserMessage(new GCSPUUserMessage);
  // The plug-in's shut-down: the handler is removed, then the runtime stops.
  SetUserMessage(nullptr);
  TerminateQtUI();
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  GetUserMessage().ShowError(GString("T"), GString("nobody sees this"));
  EXPECT_TRUE(IsUserMessageHandlerMissing());
  // Even a Qt handler left installed shows nothing without an application.
  GQUIUserMessage qtHandler;
  qtHandler.ShowError(GString("T"), GString("x"));
  // Without an application the answer is true, the same as Cancel, so a caller does not go ahead
  // on a question that nobody saw.
  EXPECT_TRUE(qtHandler.ShowWarning(GString("T"), GString("x")));
  GCSPUUserMessage pluginHandler;
  pluginHandler.ShowError(GString("T"), GString("x"));
  EXPECT_TRUE(pluginHandler.ShowWarning(GString("T"), GString("x")));
}

}  // namespace
