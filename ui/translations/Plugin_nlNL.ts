<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Exporteren naar Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Exporteren naar Connector</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>PDF-instellingen:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pagina's:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>Bereik:</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>bijv. 1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>Geen PDF-instellingen gevonden</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opties</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>Bestandspakket opnemen</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>Schakel deze optie in om een InDesign-bestandspakket mee te leveren.</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>Houd de toets "Alt" ingedrukt om een Connector uit de lijst te verwijderen.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Verwijderen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>Fout bij exporteren als Vorantide-PDF</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>Fout bij exporteren als Vorantide-PDF</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>PDF-instellingen ontbreken voor </translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>. Start Connector handmatig en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>Kan de geselecteerde PDF-instelling niet verwijderen.</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>Afloop:</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>Afloopinstellingen van document gebruiken</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>Infogebied opnemen (voor afloop)</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>Spreads afdrukken</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>Alle printermarkeringen</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>Dikte:</translation>
    </message>
    <message>
        <source>0.125 pt</source>
        <translation>0,125 pt</translation>
    </message>
    <message>
        <source>0.25 pt</source>
        <translation>0,25 pt</translation>
    </message>
    <message>
        <source>0.50 pt</source>
        <translation>0,50 pt</translation>
    </message>
    <message>
        <source>Color Bars</source>
        <translation>Kleurenbalken</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>Pagina-informatie</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Snijtekens</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>Afloop</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registratie</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Verschuiving:</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>Selecteer de markeringen die in de uiteindelijke PDF worden opgenomen.</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>Voer de lijndikte in voor snij- en afloopmarkeringen.</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>Markeringen worden met deze waarde van de pagina verschoven.</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>Schakel deze optie in en voer de afloop in.</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>Schakel deze optie in om de afloopwaarden uit het oorspronkelijke document te gebruiken</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>Schakel deze optie in om een infogebied in de afloop op te nemen.</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>Schakel dit in om spreads uit een InDesign-document af te drukken.</translation>
    </message>
</context>
</TS>
