<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>Dialog</name>
    <message>
        <location filename="../aboutform.cpp" line="+11"/>
        <location line="+2"/>
        <source>About</source>
        <translation>Om</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>version: </source>
        <translation>version: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;p&gt;&lt;b&gt;Pelvora&lt;/b&gt; is the PC software for the J-series flow transmitters on an RS-485 bus.&lt;/p&gt;&lt;p&gt;Add transmitters by their bus address on a serial port, watch their measured values live, plot them over a chosen time window, log them to text files and change the transmitters&apos; configuration.&lt;/p&gt;&lt;p&gt;Transmitter families are served by plug-ins that the program loads from its &lt;i&gt;plugins&lt;/i&gt; folder at start-up.&lt;/p&gt;&lt;p&gt;&amp;copy; Varnholt&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Pelvora&lt;/b&gt; är PC-programvaran för flödesgivarna i J-serien på en RS-485-buss.&lt;/p&gt;&lt;p&gt;Lägg till givare med deras bussadress på en seriell port, följ deras mätvärden direkt, rita dem över ett valt tidsfönster, logga dem till textfiler och ändra givarnas konfiguration.&lt;/p&gt;&lt;p&gt;Givarfamiljerna betjänas av insticksprogram som programmet läser in från sin mapp &lt;i&gt;plugins&lt;/i&gt; vid start.&lt;/p&gt;&lt;p&gt;&amp;copy; Varnholt&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>cMainWindow</name>
    <message>
        <source>About plugin</source>
        <translation>Om insticksprogrammet</translation>
    </message>
    <message>
        <source>Action failed</source>
        <translation>Åtgärden misslyckades</translation>
    </message>
    <message>
        <source>Ctrl+Return</source>
        <translation>Ctrl+Return</translation>
    </message>
    <message>
        <source>Do you really want save settings?
</source>
        <translation>Vill du verkligen spara inställningarna?
</translation>
    </message>
    <message>
        <source>Failed to load plugin: </source>
        <translation>Kunde inte läsa in insticksprogrammet: </translation>
    </message>
    <message>
        <source>Loaded plugin: </source>
        <translation>Inläst insticksprogram: </translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Meddelanden</translation>
    </message>
    <message>
        <source>More messages came while these waited; they were written to the log only.</source>
        <translation>Fler meddelanden kom medan dessa väntade; de skrevs bara till loggen.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <source>The window&apos;s settings could not be written to %1. The next start uses the ones stored before.</source>
        <translation>Fönstrets inställningar kunde inte skrivas till %1. Nästa start använder de som sparades tidigare.</translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation>Spara inställningar</translation>
    </message>
    <message>
        <location filename="../forms/cmainwindow.ui" line="+4"/>
        <source>Pelvora - Varnholt</source>
        <translation>Pelvora - Varnholt</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Pelvora</source>
        <translation>Pelvora</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Plugin</source>
        <translation>Insticksprogram</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <location filename="../cmainwindow.cpp" line="+82"/>
        <location line="+3"/>
        <location filename="../mainwindowmenus.cpp" line="+33"/>
        <location line="+27"/>
        <source>&amp;Setup</source>
        <translation>&amp;Inställningar</translation>
    </message>
    <message>
        <location line="-2"/>
        <location filename="../mainwindowmenus.cpp" line="-26"/>
        <source>&amp;Quit</source>
        <translation>&amp;Avsluta</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindowmenus.cpp" line="+1"/>
        <source>&amp;About</source>
        <translation>&amp;Om</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../mainwindowmenus.cpp" line="+26"/>
        <source>&amp;About plugin</source>
        <translation>&amp;Om insticksprogrammet</translation>
    </message>
    <message>
        <location filename="../maincommands.cpp" line="+40"/>
        <source>Found plugin: </source>
        <translation>Hittade insticksprogram: </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Plugins</source>
        <translation>Insticksprogram</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No valid plugins where found in &apos;</source>
        <translation>Inga giltiga insticksprogram hittades i &apos;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Done</source>
        <translation>Klart</translation>
    </message>
    <message>
        <location filename="../mainwindowmenus.cpp" line="-24"/>
        <source>Setup</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>PV: Application setup</source>
        <translation>PV: Programinställningar</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ctrl+Alt+Enter</source>
        <translation>Ctrl+Alt+Enter</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+108"/>
        <source>Quit</source>
        <translation>Avsluta</translation>
    </message>
    <message>
        <location line="-107"/>
        <location line="+1"/>
        <source>Exit application</source>
        <translation>Avsluta programmet</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>About</source>
        <translation>Om</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>About message</source>
        <translation>Om programmet</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File</source>
        <translation>Arkiv</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help</source>
        <translation>Hjälp</translation>
    </message>
    <message>
        <location line="+100"/>
        <source>Do you really want to quit?</source>
        <translation>Vill du verkligen avsluta?</translation>
    </message>
    <message>
        <location filename="../programentry.cpp" line="+35"/>
        <source>Debug</source>
        <translation>Felsökning</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Debug output will be redirected to &apos;log.txt&apos;</source>
        <translation>Felsökningsutdata skickas till &apos;log.txt&apos;</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not open debug file &apos;log.txt&apos; for writing. Debug output will be redirected to stdout</source>
        <translation>Kunde inte öppna felsökningsfilen &apos;log.txt&apos; för skrivning. Felsökningsutdata skickas till stdout</translation>
    </message>
    <message>
        <source>Could not write debug file &apos;log.txt&apos; (%1). Debug output will be redirected to stdout</source>
        <translation>Kunde inte skriva felsökningsfilen &apos;log.txt&apos; (%1). Felsökningsutdata skickas till stdout</translation>
    </message>
</context>
<context>
    <name>cSetup</name>
    <message>
        <location filename="../forms/csetup.ui" line="+4"/>
        <source>Pelvora - Setup</source>
        <translation>Pelvora - Inställningar</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../csetup.cpp" line="+67"/>
        <source>Setup</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pelvora version: --</source>
        <translation>Pelvora version: --</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Language:</source>
        <translation>Språk:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Enable serial debug output</source>
        <translation>Aktivera felsökningsutdata för seriell port</translation>
    </message>
    <message>
        <location filename="../csetup.cpp" line="-1"/>
        <source>version: </source>
        <translation>version: </translation>
    </message>
    <message>
        <location line="+29"/>
        <source>New language</source>
        <translation>Nytt språk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The new language will be effective the next time you restart the application</source>
        <translation>Det nya språket gäller nästa gång du startar om programmet</translation>
    </message>
</context>
<context>
    <name>cPluginHandler</name>
    <message>
        <source>Failed to load plugin!
</source>
        <translation>Kunde inte läsa in insticksprogrammet!
</translation>
    </message>
    <message>
        <source>Load Plugin</source>
        <translation>Läs in insticksprogram</translation>
    </message>
    <message>
        <source>Load Symbol </source>
        <translation>Läs in symbol </translation>
    </message>
    <message>
        <source>Please, Install the proper plugin version for this application and try again.&lt;br&gt;This plugin is now disabled</source>
        <translation>Installera rätt version av insticksprogrammet för det här programmet och försök igen.&lt;br&gt;Insticksprogrammet är nu inaktiverat</translation>
    </message>
    <message>
        <source>Plugin version not valid!
</source>
        <translation>Insticksprogrammets version är inte giltig!
</translation>
    </message>
    <message>
        <source>Symbol not found! The plugin can not be loaded</source>
        <translation>Symbolen hittades inte! Insticksprogrammet kan inte läsas in</translation>
    </message>
</context>
</TS>
