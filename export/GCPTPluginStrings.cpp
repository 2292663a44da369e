/*
 * Holds the plug-in's English message texts in two constant tables and hands both to the
 * framework's string tables, where messages are then looked up by number. RegisterPluginStrings
 * must run before such a message is resolved.
 */
#include "export/GCPTPluginStrings.h"

#include "text/GStringTables.h"

namespace {

// "%1" marks where an argument goes: GCPTSaveAsAction::Run adds the Connector name to 30060004, so
// a Connector called "Web" gives "Unable to retrieve PDF setting: Web".
const GStringTableRow kPluginStrings[] = {
    {30060000, "Can't acquire plug-in"},
    {30060001, "No current document"},
    {30060002, "Export as Vorantide PDF error"},
    {30060003, "Unable to automatically launch Connector. Launch the Connector manually and try again."},
    {30060004, "Unable to retrieve PDF setting: %1"},
    {30060005, "Plug-in Error: %1"},
    {30060006, "PDF Export command not found"},
    {30060007, "Unable to execute PDF Export command"},
    {30060008, "Unable to retrieve PDF Export preferences"},
    {30060009,
     "Unable to read job options. Reselect the job options setting under the Printer tab and recreate the "
     "Connector again."},
    {30060010, "Unable to retrieve system file data"},
    {30060011, "Font is Missing! Correct the following font and try again:"},
    {30060012, "Fonts are Missing! Correct the following fonts and try again:"},
    {30060013, "Can't retrieve all fonts used in the document."},
    {30060014, "Export to Connector error"},
    {30060015, "Create Package command not found"},
    {30060016, "Unable to execute Create Package command"},
    {30060017, "Create Package Report command not found"},
    {30060018, "Unable to execute Create Package Report command"},
    {30060019, "Unable to save current document. Save the document and try again."},
    {30060020, "Invalid document."},
    {30060021, "Unable to open document."},
    {30060022, "Book is either empty or invalid."},
    {30060023, "No current book."},
};
// The inner text of "Plug-in Error: %1" for a host's '!IMP'; no framework
// table has it, so the plug-in brings it along.
const GStringTableRow kHostErrorStrings[] = {
    {7201, "Not Implemented"},
};

// Numbers 30060000 to 30060023 make 24 rows. A row added or dropped stops the build until this
// count is changed too.
static_assert(sizeof kPluginStrings / sizeof kPluginStrings[0] == 24, "24 plug-in strings");

}  // namespace

// Row counts are computed from the arrays, so a new row is registered without a change here. Both
// tables use the same language and encoding names.
void RegisterPluginStrings() {
  RegisterStringTable("enUS", "WinAnsiEncoding", kPluginStrings,
                      static_cast<int32_t>(sizeof kPluginStrings / sizeof kPluginStrings[0]), false);
  RegisterStringTable("enUS", "WinAnsiEncoding", kHostErrorStrings,
                      static_cast<int32_t>(sizeof kHostErrorStrings / sizeof kHostErrorStrings[0]), false);
}
