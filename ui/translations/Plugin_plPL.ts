<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Eksportuj do Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Eksportuj do Connector</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>Ustawienia PDF:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Strony:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Wszystkie</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>Zakres:</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>np. 1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>Nie znaleziono ustawień PDF</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opcje</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>Dołącz pakiet plików</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>Zaznacz tę opcję, aby dostarczyć pakiet plików InDesign.</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>Przytrzymaj klawisz „Alt”, aby usunąć Connector z listy.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>Błąd eksportu do formatu PDF Vorantide</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>Błąd eksportu do formatu PDF Vorantide</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>Brak ustawień PDF dla </translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>. Uruchom program Connector ręcznie i spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>Nie można usunąć wybranego ustawienia PDF.</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>Spad:</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>Użyj ustawień spadu dokumentu</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>Uwzględnij obszar informacyjny (dla spadu)</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>Drukuj rozkładówki</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>Wszystkie znaczniki drukarskie</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>Grubość:</translation>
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
        <translation>Paski kolorów</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>Informacje o stronie</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Linie cięcia</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>Spad</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Pasery</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Odsunięcie:</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>Wybierz znaczniki, które mają się znaleźć w końcowym pliku PDF.</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>Wprowadź grubość linii znaczników cięcia i spadu.</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>Znaczniki są odsunięte od strony o tę wartość.</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>Zaznacz tę opcję i wprowadź wielkość spadu.</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>Zaznacz tę opcję, aby użyć wielkości spadu określonych w oryginalnym dokumencie</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>Zaznacz tę opcję, aby uwzględnić obszar informacyjny w spadzie.</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>Zaznacz, aby drukować rozkładówki z dokumentu InDesign.</translation>
    </message>
</context>
</TS>
