<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Esporta in Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Esporta in Connector</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>Impostazioni PDF:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pagine:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tutte</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>Intervallo:</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>ad es. 1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>Nessuna impostazione PDF trovata</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opzioni</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>Includi pacchetto file</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>Seleziona questa opzione per consegnare un pacchetto di file InDesign.</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>Tieni premuto il tasto "Alt" per rimuovere un Connector dall'elenco.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>Errore durante l'esportazione come PDF Vorantide</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>Errore durante l'esportazione come PDF Vorantide</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>Impostazioni PDF mancanti per </translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>. Avvia Connector manualmente e riprova.</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>Impossibile rimuovere l'impostazione PDF selezionata.</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>Pagina al vivo:</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>Usa impostazioni pagina al vivo del documento</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>Includi area indicazioni (per pagina al vivo)</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>Stampa pagine affiancate</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>Tutti i segni di stampa</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>Spessore:</translation>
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
        <translation>Barre colore</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>Informazioni pagina</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Taglio</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>Pagina al vivo</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Distanza:</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>Seleziona i segni da includere nel PDF finale.</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>Immetti lo spessore delle linee dei segni di taglio e di pagina al vivo.</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>I segni sono distanziati dalla pagina di questo valore.</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>Seleziona questa opzione e immetti il valore della pagina al vivo.</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>Seleziona questa opzione per usare i valori di pagina al vivo definiti nel documento originale</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>Seleziona questa opzione per includere un'area indicazioni nella pagina al vivo.</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>Seleziona questa opzione per stampare le pagine affiancate di un documento InDesign.</translation>
    </message>
</context>
</TS>
