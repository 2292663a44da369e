#pragma once
// The dialog user carried inside a plug-in library. A plug-in built with a
// static Qt (the Windows build) has a Qt of its own that host-sim's Qt cannot
// see into, so its test build carries the dialog user as well and exports
// these two functions; host-sim hands them its queued steps and the steps run
// in the plug-in's Qt. The shipped library does not have them.

extern "C" {

// Receives what the dialog user prints: isError 0 for standard output.
typedef void (*HostSimTextSink)(void* context, int isError, const char* text);

// Starts watching with the steps (stepCount steps, step i having
// wordCounts[i] words, all words one after the other in words); returns the
// running user for the end call, or null when the plug-in has no Qt
// application to watch.
typedef void* (*HostSimDialogUserBeginFn)(const char* const* words, const int* wordCounts, int stepCount,
                                        int interactive, HostSimTextSink sink, void* context);
// Stops watching, prints what is left to say; 1 when every step ran.
typedef int (*HostSimDialogUserEndFn)(void* user);
}

constexpr char kDialogUserBeginSymbol[] = "HostSimDialogUserBegin";
constexpr char kDialogUserEndSymbol[] = "HostSimDialogUserEnd";
