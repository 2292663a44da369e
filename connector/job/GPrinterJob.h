#pragma once
// The job hand-off: after an export, the produced file goes to the Connector
// application as a job. The job is a short ticket, a dict block with the
// user, the file, the Connector ("printer") and fixed port, copy count and
// printer id, sent in UTF-8 as IPC message kind 145 to every running
// "DivizarAzuvoviduWin.exe" that listens. Nothing is written to disk and
// nothing is started: when no instance takes the job the hand-off reports
// false and the caller asks the user to start the application.
//
//   #BEGINDICT
//   "UserName" "jdoe"
//   "CopyCount" "1"
//   "PrinterName" "Proof"
//   "PrinterID" ""
//   "JobPath" "C:\\Users\\jdoe\\AppData\\Local\\Temp\\Poster.pdf"
//   "PortName" "10987"
//   #ENDDICT
//
// The hand-off runs on the caller's thread and blocks it while each instance
// takes its message (about 3.3 seconds at most per instance).
#include <cstdint>

#include "files/GPathName.h"
#include "text/GBuffer.h"
#include "text/GString.h"

class GPPIPCManager;

extern const char kConnectorApplicationName[];  // "DivizarAzuvoviduWin.exe"
constexpr uint32_t kJobMessageKind = 145;
constexpr int32_t kJobCopyCount = 1;

namespace JobTicketKeys {
extern const char kUserName[];
extern const char kJobPath[];
extern const char kPrinterName[];
extern const char kPortName[];
extern const char kCopyCount[];
extern const char kPrinterID[];
}  // namespace JobTicketKeys

// One job.
struct PrinterJob {
  GString userName;
  GPathName jobPath;
  GString printerName;  // the Connector's name
  GString portName;
  int32_t copyCount = kJobCopyCount;
  GString printerID;
};

// "10987", made once per process.
const GString& GetJobPortName();

// The ticket as text (CR LF line ends) and as the message payload: its
// UTF-8 bytes without byte order mark or terminator.
GString BuildJobTicket(const PrinterJob& job);
GBuffer BuildJobTicketPayload(const PrinterJob& job);
// Reads a payload back. False when it is not a valid dict block; absent keys
// leave empty fields (copy count 0) so the receiver can tell them apart.
// `jobPathText`, when given, receives "JobPath" as written (a package job
// may name a "file" URL there instead of a native path).
bool ParseJobTicket(const GBuffer& payload, PrinterJob& job, GString* jobPathText = nullptr);

// The job the plug-in hands off for a file exported for the Connector
// `connectorName`: the current user's name (empty when it cannot be read),
// the path, the Connector as printer, port "10987", one copy and no printer
// id.
PrinterJob MakeConnectorJob(const GString& connectorName, const GPathName& path);
// MakeConnectorJob, then SendJobToConnectorApplications. Never throws for
// IPC or process errors.
bool SubmitJob(const GString& connectorName, const GPathName& path);
// Sends the job to every listening Connector application instance (other
// than this process) in process-list order. True when at least one instance
// took the job (or its full queue kept it for a later retry); an instance
// that leaves it queued through the whole wait has not taken it. A failure
// ends the round (what was sent before stays sent). Without a running
// instance no shared memory is touched.
bool SendJobToConnectorApplications(const PrinterJob& job);
// Builds the ticket and sends it with the manager; GPPIPCManager::Send's
// result.
bool SendJob(GPPIPCManager& manager, uint32_t processId, uint32_t kind, const PrinterJob& job);
