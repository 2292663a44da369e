#pragma once
// The plug-in's built-in English strings ("enUS", "WinAnsiEncoding"): the 24
// strings 30060000 to 30060023 the export road's messages come from, and the
// inner text 7201 "Not Implemented" of a host's '!IMP'. The plug-in module
// registers them when it starts.
void RegisterPluginStrings();
