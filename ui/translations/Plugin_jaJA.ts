<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Connector に書き出し...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Connector に書き出し</translation>
    </message>
</context>
</TS>
