// Job tickets as any process of the user may send them, and the listening
// stand-in's reading of the job path. Properties: a ticket that parses is
// built again from what was read and parses to the same job (texts with line
// ends as CR LF, the path as read); a "file" URL that the stand-in accepts
// names an absolute path; and the name a copy of the job gets stays inside
// the folder it is copied to.
#include <string>

#include "connector/job/GPrinterJob.h"
#include "fuzz/DictModel.h"
#include "fuzz/FuzzSupport.h"
#include "tools/connector-app/JobPath.h"

namespace {

using gfwfuzz::Check;
using gfwfuzz::LineEndsAsCRLF;
using gfwfuzz::Units16;

void CheckSameText(const GString& written, const GString& read, const char* field) {
  Check(Units16(read) == LineEndsAsCRLF(Units16(written)), std::string("the ticket's ") + field + " reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 16384)
    return 0;
  const GBuffer payload(data, static_cast<int32_t>(size));
  PrinterJob job;
  GString pathText;
  if (!ParseJobTicket(payload, job, &pathText))
    return 0;

  PrinterJob again;
  GString againText;
  Check(ParseJobTicket(BuildJobTicketPayload(job), again, &againText), "a ticket built from a job parses");
  CheckSameText(job.userName, again.userName, "user name");
  CheckSameText(job.printerName, again.printerName, "printer name");
  CheckSameText(job.portName, again.portName, "port name");
  CheckSameText(job.printerID, again.printerID, "printer identifier");
  Check(again.copyCount == job.copyCount, "the copy count reads back");
  GString native;
  job.jobPath.GetNativePath(native);
  Check(Units16(againText) == LineEndsAsCRLF(Units16(native)),
        "the job path reads back: " + gfwfuzz::Show(native) + " as " + gfwfuzz::Show(againText));
  GPathName expected;
  expected.SetFromNativePath(againText);
  Check(Units16(again.jobPath.GetPath()) == Units16(expected.GetPath()), "the job path is the path of its text");

  // The stand-in's reading of the path.
  const std::u16string text = Units16(pathText);
  GPathName source = job.jobPath;
  if (StartsWithIgnoringCase(text, "file:")) {
    bool package = false;
    if (!ParseFileUrl(text, source, package))
      return 0;
    Check(!source.IsEmpty() && !source.IsRelative(), "an accepted URL names an absolute path");
  } else if (source.IsEmpty() || source.IsRelative()) {
    return 0;
  }
  GString name;
  source.GetName(name);
  if (IsCopyName(name)) {
    GPathName folder("C:/Outbox/Proof");
    GPathName target = folder;
    target.Append(name);
    Check(target.IsSameOrInside(folder) && target != folder,
          "the copy " + gfwfuzz::Show(target.GetPath()) + " lies inside its folder");
  }
  return 0;
}
