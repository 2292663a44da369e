// The parts of the exception machinery that need GPathName: path arguments of
// localized texts and the path contexts (declared in errors/, which sits below
// this library).
#include "files/GPathContexts.h"

#include "errors/GLocalizedText.h"

namespace {

GString NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return native;
}

}  // namespace

GLocalizedText& GLocalizedText::AddArgument(const GPathName& path) { return AddPathArgument(path.GetText()); }

GExceptionContextPathName::GExceptionContextPathName(const GPathName& path) : path_(path) {}

GExceptionContextPathName::~GExceptionContextPathName() = default;

GLocalizedText GExceptionContextPathName::GetMessage() const { return GLocalizedText(NativeText(path_)); }

GExceptionContextStringID2PathNames::GExceptionContextStringID2PathNames(uint32_t id, const GPathName& path1,
                                                                         const GPathName& path2)
    : id_(id), path1_(path1), path2_(path2) {}

GExceptionContextStringID2PathNames::~GExceptionContextStringID2PathNames() = default;

GLocalizedText GExceptionContextStringID2PathNames::GetMessage() const {
  GLocalizedText message(id_);
  message.AddTextArgument(NativeText(path1_));
  message.AddTextArgument(NativeText(path2_));
  return message;
}

void PushPathContext(const GPathName& path) { PushContext(new GExceptionContextPathName(path)); }

void PushStringID2PathsContext(uint32_t id, const GPathName& path1, const GPathName& path2) {
  PushContext(new GExceptionContextStringID2PathNames(id, path1, path2));
}
