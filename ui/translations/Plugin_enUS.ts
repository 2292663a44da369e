<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Export to Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Export to Connector</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>PDF Settings:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pages:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>e.g. 1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>No PDF Settings found</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>Include File Package</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>Check this option to deliver an InDesign file Package.</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>Hold down the "Alt" key to remove a Connector from the list.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>Export as Vorantide PDF Error</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>Export as Vorantide PDF error</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>PDF settings are missing for </translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>. Launch the Connector manually and try again.</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>Unable to remove selected PDF setting.</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>Bleed:</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>Use Document Bleed Settings</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>Include Slug Area (For Bleed)</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>Print Spreads</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>All Printer's Marks</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>Weight:</translation>
    </message>
    <message>
        <source>0.125 pt</source>
        <translation>0.125 pt</translation>
    </message>
    <message>
        <source>0.25 pt</source>
        <translation>0.25 pt</translation>
    </message>
    <message>
        <source>0.50 pt</source>
        <translation>0.50 pt</translation>
    </message>
    <message>
        <source>Color Bars</source>
        <translation>Color Bars</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>Page Information</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>Bleed</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Offset:</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>Select marks to be included in the final PDF.</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>Enter the line weight amount for crop and bleed mark lines.</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>Marks are offset from the page by this value.</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>Check this option and enter the bleed amount.</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>Check this option to use the bleed amounts defined within the original document</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>Check this option to include a slug area in the bleed.</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>Check this to print spreads from an InDesign document.</translation>
    </message>
</context>
</TS>
