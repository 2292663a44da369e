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
</TS>
