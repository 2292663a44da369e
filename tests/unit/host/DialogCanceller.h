#pragma once
// Runs code that may open modal dialogs (the menu command's Connector
// dialog) and cancels each one as soon as it shows, as a user pressing
// Cancel would; bounded, so that no test waits for a click.
#include <functional>

namespace hosttest {

// The number of modal dialogs cancelled while `run` ran (0 without a Qt
// application).
int CancelDialogsWhile(const std::function<void()>& run);

}  // namespace hosttest
