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
</TS>
