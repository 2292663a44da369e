// The plug-in library itself: the exported entry point and, on ELF systems,
// the PiPL in its own section (Windows carries it as resource "PIPL" 16000,
// see host_plugin.rc.in). Everything else lives in the host library.
#include "host/PluginMain.h"

#include "host/GPluginShell.h"
#include "host/PiPL.h"

#ifndef _WIN32
// Kept by "used" although nothing refers to it: the host reads the section
// from the file, not through a symbol.
__attribute__((section(".pipl"), used, aligned(4))) static const pipl::Bytes kPiPLSection = pipl::kBytes;
static_assert(sizeof kPiPLSection == pipl::kSize, "the section holds the PiPL bytes and nothing else");
#endif

extern "C" HostErr PluginMain(const char* caller, const char* selector, void* message) {
  return DispatchPluginMessage(caller, selector, message);
}
