<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>cTreePlugin</name>
    <message>
        <source>Hello</source>
        <translation>Hej</translation>
    </message>
</context>
</TS>
