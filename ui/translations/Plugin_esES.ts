<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Exportar a Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Exportar a Connector</translation>
    </message>
</context>
</TS>
