#pragma once
// The plug-in's one exported entry point, named by the PiPL. The host calls
// it on its main thread for every message: a caller and a selector (byte
// strings compared with their terminator) and the message record, whose head
// is a HostMessageData. Returns 0 or a host error code (see GPluginShell.h
// for what each message does).
#include "host/HostInterface.h"

#if defined(_WIN32)
#define GFW_PLUGIN_EXPORT __declspec(dllexport)
#else
#define GFW_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" GFW_PLUGIN_EXPORT HostErr PluginMain(const char* caller, const char* selector, void* message);
