#include "connector/job/GPrinterJob.h"

#include <algorithm>

#include "connector/registry/GConnectorRegistry.h"
#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "prefs/GDict.h"
#include "text/GEncoding.h"

const char kConnectorApplicationName[] = "DivizarAzuvoviduWin.exe";

namespace JobTicketKeys {
const char kUserName[] = "UserName";
const char kJobPath[] = "JobPath";
const char kPrinterName[] = "PrinterName";
const char kPortName[] = "PortName";
const char kCopyCount[] = "CopyCount";
const char kPrinterID[] = "PrinterID";
}  // namespace JobTicketKeys

namespace {

constexpr int32_t kPortNumber = 10987;

GPrefKeyTable TicketMap(const PrinterJob& job) {
  GPrefKeyTable map;
  GString nativePath;
  job.jobPath.GetNativePath(nativePath);
  map.Set(GBuffer(JobTicketKeys::kUserName), job.userName);
  map.Set(GBuffer(JobTicketKeys::kJobPath), nativePath);
  map.Set(GBuffer(JobTicketKeys::kPrinterName), job.printerName);
  map.Set(GBuffer(JobTicketKeys::kPortName), job.portName);
  map.Set(GBuffer(JobTicketKeys::kCopyCount), GString::FromInt(job.copyCount));
  map.Set(GBuffer(JobTicketKeys::kPrinterID), job.printerID);
  return map;
}

}  // namespace

const GString& GetJobPortName() {
  static const GString port = GString::FromInt(kPortNumber);
  return port;
}

GString BuildJobTicket(const PrinterJob& job) {
  GString text;
  WriteDictToString(TicketMap(job), text);
  return text;
}

GBuffer BuildJobTicketPayload(const PrinterJob& job) { return BuildJobTicket(job).Convert(GetUTF8Encoding()); }

bool ParseJobTicket(const GBuffer& payload, PrinterJob& job, GString* jobPathText) {
  job = PrinterJob();
  job.copyCount = 0;
  if (jobPathText != nullptr)
    jobPathText->Clear();
  GPrefKeyTable map;
  if (!ReadRegistryEntry(map, GString(payload, GetUTF8Encoding(), false)))
    return false;
  auto text = [&](const char* key) {
    const GString* value = map.Find(GBuffer::Literal(key));
    return value != nullptr ? *value : GString();
  };
  job.userName = text(JobTicketKeys::kUserName);
  const GString path = text(JobTicketKeys::kJobPath);
  job.jobPath.SetFromNativePath(path);
  if (jobPathText != nullptr)
    *jobPathText = path;
  job.printerName = text(JobTicketKeys::kPrinterName);
  job.portName = text(JobTicketKeys::kPortName);
  if (map.Contains(GBuffer::Literal(JobTicketKeys::kCopyCount)))
    job.copyCount = text(JobTicketKeys::kCopyCount).ToInt();
  job.printerID = text(JobTicketKeys::kPrinterID);
  return true;
}

PrinterJob MakeConnectorJob(const GString& connectorName, const GPathName& path) {
  PrinterJob job;
  GetCurrentUserName(job.userName);  // left empty when it cannot be read
  job.jobPath = path;
  job.printerName = connectorName;
  job.portName = GetJobPortName();
  job.copyCount = kJobCopyCount;
  return job;
}

bool SubmitJob(const GString& connectorName, const GPathName& path) {
  return SendJobToConnectorApplications(MakeConnectorJob(connectorName, path));
}

bool SendJobToConnectorApplications(const PrinterJob& job) {
  bool sent = false;
  try {
    GProcessInfo& processes = GetProcessInfo();
    GProcessIdList ids;
    processes.FindProcessesByName(GString(kConnectorApplicationName), ids, false);
    const uint32_t self = processes.GetCurrentProcessId();
    ids.erase(std::remove(ids.begin(), ids.end(), self), ids.end());
    if (ids.empty())
      return false;
    GPPIPCManager* manager = GetIPCManager();
    if (manager == nullptr)
      return false;
    for (uint32_t id : ids) {
      if (manager->GetPeerState(id) != kIPCPeerListening)
        continue;
      sent = SendJob(*manager, id, kJobMessageKind, job) || sent;
    }
  } catch (const GException&) {
    // A failed delivery ends the round; instances served before keep their job.
  }
  return sent;
}

bool SendJob(GPPIPCManager& manager, uint32_t processId, uint32_t kind, const PrinterJob& job) {
  return manager.Send(processId, kind, BuildJobTicketPayload(job));
}
