<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv">
<!-- Qt's own texts that Debian's Swedish catalogue lacks; they go into the
     shipped qt_sv.qm (cmake/QtButtonTexts.cmake). -->
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>Close without Saving</source>
        <translation>Stäng utan att spara</translation>
    </message>
</context>
</TS>
