#pragma once
// The questions the rest of the plug-in asks the Connector registry. Each one
// opens the registry afresh (so it sees the file as it is on disk), answers
// from it and releases it before returning; the registry's shared lock is
// held only while the file is read, its exclusive lock only while an entry
// is rewritten. Those that take a Connector name answer false at once,
// without opening the registry, when the name is empty.
//
// A registry that is missing or cannot be read or locked, an entry that does
// not parse or a key that is absent make the answer "not found" (false, an
// empty list), as when a registry is opened; errors of making the registry's
// folder, and of locking and saving while an entry is rewritten, pass
// through as GException.
//
// Reading queries parse the registry's text only when it differs from what
// the last query of the process read; the file itself is read, under its
// lock, every time.
//
// The two questions that read a Connector's package (the PDF settings file
// and the project settings) belong to the package reader in export/ and
// find their Connector with FindRegisteredConnector.
#include "connector/registry/GConnectorRegistry.h"
#include "text/GString.h"

// The names of the Connectors offered in the plug-in, in table order: for
// every listed name (see ListConnectorNames) whose entry, found by that name,
// has "IsPlugin" = "true". Two entries with one name both answer with the
// first one's flag. True when the list is not empty.
bool ListPluginConnectors(GStringList& list);

// The record of the first entry, in table order, whose key or "ActorName" is
// `name` (FindConnector on the registry as it is on disk now). False when
// no entry has the name; `record` is then left alone.
bool FindRegisteredConnector(const GString& name, ConnectorInfo& record);

// The Connector's PDF preset name: its "PDFSettings", or the name itself when
// that is empty. False when no entry has the name.
bool GetConnectorPDFSettings(const GString& name, GString& out);

// The name of the folder below the settings cache folder that holds the
// Connector's package (GetSettingsFolderName). False when no entry has the
// name or the folder cannot be told.
bool GetConnectorSettingsFolder(const GString& name, GString& out);

// Takes the Connector off the plug-in's list: its entry is rewritten with
// "IsPlugin" = "false" (see UpdateConnector). False when no entry has the
// name; the file is then not touched.
bool RemoveConnectorFromPlugin(const GString& name);
