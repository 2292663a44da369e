// Builds without Qt (the Windows cross build here) have no package writer:
// "add" then fails before it changes anything, and says why. Listing,
// showing and removing Connectors work all the same.
#include "tools/connector-app/setup.h"

bool WriteSetupPackage(const GPathName&, const GPrefModule&, const GPathName&, std::string& error) {
  error = "this build of the Connector application stand-in has no package writer (it is built without Qt)";
  return false;
}
