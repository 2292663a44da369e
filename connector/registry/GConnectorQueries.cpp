#include "connector/registry/GConnectorQueries.h"

#include <memory>

#include "connector/registry/GConnectorRegistry.h"
#include "prefs/GPrefSharedFileModule.h"

bool ListPluginConnectors(GStringList& list) {
  list.clear();
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GStringList names;
  ListConnectorNames(*registry, names);
  for (const GString& name : names) {
    ConnectorInfo record;
    if (FindConnector(*registry, name, record) && record.isPlugin)
      list.push_back(name);
  }
  return !list.empty();
}

bool GetConnectorPDFSettings(const GString& name, GString& out) {
  if (name.IsEmpty())
    return false;
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  if (!FindConnector(*registry, name, record))
    return false;
  out = record.pdfSettings.IsEmpty() ? name : record.pdfSettings;
  return true;
}

bool GetConnectorSettingsFolder(const GString& name, GString& out) {
  if (name.IsEmpty())
    return false;
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  if (!FindConnector(*registry, name, record))
    return false;
  return GetSettingsFolderName(record, out);
}

bool RemoveConnectorFromPlugin(const GString& name) {
  if (name.IsEmpty())
    return false;
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  if (!FindConnector(*registry, name, record))
    return false;
  record.isPlugin = false;
  return UpdateConnector(*registry, name, record);
}
