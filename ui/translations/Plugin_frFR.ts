<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Exporter vers Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Exporter vers Connector</translation>
    </message>
</context>
</TS>
