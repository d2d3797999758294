<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>AddDialog</name>
    <message>
        <location filename="../forms/adddialog.ui" line="+14"/>
        <source>Pelvora: Add transmitter</source>
        <translation>Pelvora: Lägg till transmitter</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Add a new J transmitter</source>
        <translation>Lägg till en ny J-transmitter</translation>
    </message>
    <message>
        <location line="+185"/>
        <source>Add a new J transmitter with ID:</source>
        <translation>Lägg till en ny J-transmitter med ID:</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>ID used by: --</source>
        <translation>ID används av: --</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Autodetect</source>
        <translation>Identifiera automatiskt</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Serial port:</source>
        <translation>Serieport:</translation>
    </message>
    <message>
        <location line="+93"/>
        <source>Update</source>
        <translation>Uppdatera</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Use V-328 A cable</source>
        <translation>Använd V-328 A-kabel</translation>
    </message>
</context>
<context>
    <name>ChMBIDdialog</name>
    <message>
        <location filename="../forms/chmbiddialog.ui" line="+14"/>
        <source>Pelvora: Change MODBUS ID</source>
        <translation>Pelvora: Byt MODBUS-ID</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Change MODBUS ID</source>
        <translation>Byt MODBUS-ID</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="+186"/>
        <source>New MODBUS ID</source>
        <translation>Nytt MODBUS-ID</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>Current MODBUS ID:</source>
        <translation>Nuvarande MODBUS-ID:</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>250</source>
        <translation>250</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>ID used by: --</source>
        <translation>ID används av: --</translation>
    </message>
</context>
<context>
    <name>Jui</name>
    <message>
        <location filename="../forms/detailtabs.ui" line="+14"/>
        <source>Form</source>
        <translation>Formulär</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Overview</source>
        <translation>Översikt</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Total: 0l</source>
        <translation>Totalt: 0l</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+383"/>
        <location line="+365"/>
        <location line="+377"/>
        <source>Show min/max values</source>
        <translation>Visa min-/maxvärden</translation>
    </message>
    <message>
        <location line="-1116"/>
        <source>Show volume totalizer</source>
        <translation>Visa volymräknare</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Reset totalizer</source>
        <translation>Nollställ volymräknaren</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+365"/>
        <source>Show alarm ON value</source>
        <translation>Visa larmvärde TILL</translation>
    </message>
    <message>
        <location line="-358"/>
        <location line="+365"/>
        <source>Show alarm OFF value</source>
        <translation>Visa larmvärde FRÅN</translation>
    </message>
    <message>
        <location line="-350"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Time frame:</source>
        <translation>Tidsfönster:</translation>
    </message>
    <message>
        <location line="-1085"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>30 s</source>
        <translation>30 s</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>2 min</source>
        <translation>2 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>5 min</source>
        <translation>5 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>20 min</source>
        <translation>20 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>30 min</source>
        <translation>30 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>40 min</source>
        <translation>40 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>50 min</source>
        <translation>50 min</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>2 h</source>
        <translation>2 h</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>5 h</source>
        <translation>5 h</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>10 h</source>
        <translation>10 h</translation>
    </message>
    <message>
        <location line="-1088"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>1 day</source>
        <translation>1 dygn</translation>
    </message>
    <message>
        <location line="-1055"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Output signals</source>
        <translation>Utsignaler</translation>
    </message>
    <message>
        <location line="-1063"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Current:</source>
        <translation>Ström:</translation>
    </message>
    <message>
        <location line="-1080"/>
        <location line="+51"/>
        <location line="+13"/>
        <location line="+32"/>
        <location line="+269"/>
        <location line="+32"/>
        <location line="+32"/>
        <location line="+32"/>
        <location line="+255"/>
        <location line="+32"/>
        <location line="+32"/>
        <location line="+32"/>
        <location line="+281"/>
        <location line="+32"/>
        <location line="+32"/>
        <location line="+32"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="-1170"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Alarm ON:</source>
        <translation>Larm TILL:</translation>
    </message>
    <message>
        <location line="-1074"/>
        <location line="+378"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Alarm OFF:</source>
        <translation>Larm FRÅN:</translation>
    </message>
    <message>
        <location line="-1061"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Last alarm:</source>
        <translation>Senaste larm:</translation>
    </message>
    <message>
        <location line="-1051"/>
        <source>Differential pressure</source>
        <translation>Differenstryck</translation>
    </message>
    <message>
        <location line="+365"/>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <location line="+351"/>
        <source>Static pressures</source>
        <translation>Statiska tryck</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Show pressure sensor P1</source>
        <translation>Visa trycksensor P1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Show pressure sensor P2</source>
        <translation>Visa trycksensor P2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Pelvora plugin for the J-series transmitters</source>
        <translation>Pelvora-insticksmodul för transmittrarna i J-serien</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Kritiskt fel</translation>
    </message>
    <message>
        <source>Could not make a copy of your settings (mutex error)</source>
        <translation>Det gick inte att kopiera dina inställningar (mutexfel)</translation>
    </message>
    <message>
        <source>Read coefficient</source>
        <translation>Läs koefficient</translation>
    </message>
    <message>
        <source>Write single coefficient</source>
        <translation>Skriv en koefficient</translation>
    </message>
    <message>
        <source>Read low-pass filter value</source>
        <translation>Läs lågpassfiltrets värde</translation>
    </message>
    <message>
        <source>Write low-pass filter value</source>
        <translation>Skriv lågpassfiltrets värde</translation>
    </message>
    <message>
        <source>Initialising transmitter</source>
        <translation>Initierar transmittern</translation>
    </message>
    <message>
        <source>Read/Write MODBUS address</source>
        <translation>Läs/skriv MODBUS-adress</translation>
    </message>
    <message>
        <source>Read S/N</source>
        <translation>Läs serienummer</translation>
    </message>
    <message>
        <source>Read CH0 (float)</source>
        <translation>Läs CH0 (flyttal)</translation>
    </message>
    <message>
        <source>Read P1 (float)</source>
        <translation>Läs P1 (flyttal)</translation>
    </message>
    <message>
        <source>Read P2 (float)</source>
        <translation>Läs P2 (flyttal)</translation>
    </message>
    <message>
        <source>Read T (float)</source>
        <translation>Läs T (flyttal)</translation>
    </message>
    <message>
        <source>Read TOB1 (float)</source>
        <translation>Läs TOB1 (flyttal)</translation>
    </message>
    <message>
        <source>Read TOB2 (float)</source>
        <translation>Läs TOB2 (flyttal)</translation>
    </message>
    <message>
        <source>Read CH0 (integer)</source>
        <translation>Läs CH0 (heltal)</translation>
    </message>
    <message>
        <source>Read P1 (integer)</source>
        <translation>Läs P1 (heltal)</translation>
    </message>
    <message>
        <source>Read P2 (integer)</source>
        <translation>Läs P2 (heltal)</translation>
    </message>
    <message>
        <source>Read T (integer)</source>
        <translation>Läs T (heltal)</translation>
    </message>
    <message>
        <source>Read TOB1 (integer)</source>
        <translation>Läs TOB1 (heltal)</translation>
    </message>
    <message>
        <source>Read TOB2 (integer)</source>
        <translation>Läs TOB2 (heltal)</translation>
    </message>
    <message>
        <source>Set zero point</source>
        <translation>Ställ in nollpunkt</translation>
    </message>
    <message>
        <source>Read configuration parameter index 02</source>
        <translation>Läs konfigurationsparameter index 02</translation>
    </message>
    <message>
        <source>Read configuration parameter index 03</source>
        <translation>Läs konfigurationsparameter index 03</translation>
    </message>
    <message>
        <source>Write configuration parameter index 02</source>
        <translation>Skriv konfigurationsparameter index 02</translation>
    </message>
    <message>
        <source>Write configuration parameter index 03</source>
        <translation>Skriv konfigurationsparameter index 03</translation>
    </message>
    <message>
        <source>Write coefficient</source>
        <translation>Skriv koefficient</translation>
    </message>
    <message>
        <source>Unknown function (code 01)</source>
        <translation>Okänd funktion (kod 01)</translation>
    </message>
    <message>
        <source>Incorrect parameters (code 02)</source>
        <translation>Felaktiga parametrar (kod 02)</translation>
    </message>
    <message>
        <source>Incorrect data (code 03)</source>
        <translation>Felaktiga data (kod 03)</translation>
    </message>
    <message>
        <source>Not initialised (code 32)</source>
        <translation>Inte initierad (kod 32)</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Okänt fel</translation>
    </message>
    <message>
        <source>SQRT function threshold</source>
        <translation>Tröskel för rotfunktionen</translation>
    </message>
    <message>
        <source>P1 offset</source>
        <translation>P1 förskjutning</translation>
    </message>
    <message>
        <source>P1 gain</source>
        <translation>P1 förstärkning</translation>
    </message>
    <message>
        <source>P2 offset</source>
        <translation>P2 förskjutning</translation>
    </message>
    <message>
        <source>P2 gain</source>
        <translation>P2 förstärkning</translation>
    </message>
    <message>
        <source>Anolog output offset</source>
        <translation>Analogutgångens förskjutning</translation>
    </message>
    <message>
        <source>Anolog output gain</source>
        <translation>Analogutgångens förstärkning</translation>
    </message>
    <message>
        <source>CH0 offset</source>
        <translation>CH0 förskjutning</translation>
    </message>
    <message>
        <source>CH0 gain</source>
        <translation>CH0 förstärkning</translation>
    </message>
    <message>
        <source>SW1 On / Pc (bar)</source>
        <translation>SW1 till / Pc (bar)</translation>
    </message>
    <message>
        <source>SW1 Off / Tc (grad K)</source>
        <translation>SW1 från / Tc (grader K)</translation>
    </message>
    <message>
        <source>SW2 upper threshold</source>
        <translation>SW2 övre tröskel</translation>
    </message>
    <message>
        <source>SW2 lower threshold</source>
        <translation>SW2 undre tröskel</translation>
    </message>
    <message>
        <source>P1 minimum pressure</source>
        <translation>P1 minsta tryck</translation>
    </message>
    <message>
        <source>P1 maximum pressure</source>
        <translation>P1 högsta tryck</translation>
    </message>
    <message>
        <source>P2 minimum pressure</source>
        <translation>P2 minsta tryck</translation>
    </message>
    <message>
        <source>P2 maximum pressure</source>
        <translation>P2 högsta tryck</translation>
    </message>
    <message>
        <source>T minimum</source>
        <translation>T minimum</translation>
    </message>
    <message>
        <source>T maximum</source>
        <translation>T maximum</translation>
    </message>
    <message>
        <source>P1 minimum temperature</source>
        <translation>P1 lägsta temperatur</translation>
    </message>
    <message>
        <source>P1 maximum temperature</source>
        <translation>P1 högsta temperatur</translation>
    </message>
    <message>
        <source>P2 minimum temperature</source>
        <translation>P2 lägsta temperatur</translation>
    </message>
    <message>
        <source>P2 maximum temperature</source>
        <translation>P2 högsta temperatur</translation>
    </message>
    <message>
        <source>CH0 minimum</source>
        <translation>CH0 minimum</translation>
    </message>
    <message>
        <source>CH0 maximum</source>
        <translation>CH0 maximum</translation>
    </message>
    <message>
        <source>Analog output minimum pressure</source>
        <translation>Analogutgångens lägsta tryck</translation>
    </message>
    <message>
        <source>Analog output maximum pressure</source>
        <translation>Analogutgångens högsta tryck</translation>
    </message>
    <message>
        <source>Analog output minimum</source>
        <translation>Analogutgångens minimum</translation>
    </message>
    <message>
        <source>Analog output maximum</source>
        <translation>Analogutgångens maximum</translation>
    </message>
    <message>
        <source>Coeff 96</source>
        <translation>Koeff 96</translation>
    </message>
    <message>
        <source>Coeff 97</source>
        <translation>Koeff 97</translation>
    </message>
    <message>
        <source>Coeff 98</source>
        <translation>Koeff 98</translation>
    </message>
    <message>
        <source>Coeff 99</source>
        <translation>Koeff 99</translation>
    </message>
    <message>
        <source>Coeff 100</source>
        <translation>Koeff 100</translation>
    </message>
    <message>
        <source>Coeff 101</source>
        <translation>Koeff 101</translation>
    </message>
    <message>
        <source>Coeff 102</source>
        <translation>Koeff 102</translation>
    </message>
    <message>
        <source>Coeff 103</source>
        <translation>Koeff 103</translation>
    </message>
    <message>
        <source>Coeff 104</source>
        <translation>Koeff 104</translation>
    </message>
    <message>
        <source>Tc (grad K)</source>
        <translation>Tc (grader K)</translation>
    </message>
    <message>
        <source>Pc (bar)</source>
        <translation>Pc (bar)</translation>
    </message>
    <message>
        <source>Coeff 107</source>
        <translation>Koeff 107</translation>
    </message>
    <message>
        <source>Coeff 108</source>
        <translation>Koeff 108</translation>
    </message>
    <message>
        <source>Coeff 109</source>
        <translation>Koeff 109</translation>
    </message>
    <message>
        <source>Maximum flow rate (l/min)</source>
        <translation>Högsta flöde (l/min)</translation>
    </message>
    <message>
        <source>Coeff 111</source>
        <translation>Koeff 111</translation>
    </message>
    <message>
        <source>DP</source>
        <translation>DP</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Flöde</translation>
    </message>
    <message>
        <source>Gas flow (abs)</source>
        <translation>Gasflöde (abs)</translation>
    </message>
    <message>
        <source>Gas flow (norm)</source>
        <translation>Gasflöde (norm)</translation>
    </message>
    <message>
        <source>UNKNOWN</source>
        <translation>OKÄND</translation>
    </message>
    <message>
        <source>l/min</source>
        <translation>l/min</translation>
    </message>
    <message>
        <source>l/s</source>
        <translation>l/s</translation>
    </message>
    <message>
        <source>l/h</source>
        <translation>l/h</translation>
    </message>
    <message>
        <source>USG/min</source>
        <translation>USG/min</translation>
    </message>
    <message>
        <source>USG/h</source>
        <translation>USG/h</translation>
    </message>
    <message>
        <source>CFM</source>
        <translation>CFM</translation>
    </message>
    <message>
        <source>CFH</source>
        <translation>CFH</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>l</source>
        <translation>l</translation>
    </message>
    <message>
        <source>USG</source>
        <translation>USG</translation>
    </message>
    <message>
        <source>CF</source>
        <translation>CF</translation>
    </message>
    <message>
        <source>bar</source>
        <translation>bar</translation>
    </message>
    <message>
        <source>mbar</source>
        <translation>mbar</translation>
    </message>
    <message>
        <source>Pa</source>
        <translation>Pa</translation>
    </message>
    <message>
        <source>kPa</source>
        <translation>kPa</translation>
    </message>
    <message>
        <source>MPa</source>
        <translation>MPa</translation>
    </message>
    <message>
        <source>mmHg</source>
        <translation>mmHg</translation>
    </message>
    <message>
        <source>mmH2O</source>
        <translation>mmH2O</translation>
    </message>
    <message>
        <source>PSI</source>
        <translation>PSI</translation>
    </message>
    <message>
        <source>Inch H2O</source>
        <translation>Tum H2O</translation>
    </message>
    <message>
        <source>Feet H2O</source>
        <translation>Fot H2O</translation>
    </message>
    <message>
        <source>Change MODBUS ID</source>
        <translation>Byt MODBUS-ID</translation>
    </message>
    <message>
        <source>MODBUS ID changed successfully</source>
        <translation>MODBUS-ID har ändrats</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Varning</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 dygn</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 h</source>
        <translation>10 h</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>2 h</source>
        <translation>2 h</translation>
    </message>
    <message>
        <source>2 min</source>
        <translation>2 min</translation>
    </message>
    <message>
        <source>20 min</source>
        <translation>20 min</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>30 s</source>
        <translation>30 s</translation>
    </message>
    <message>
        <source>40 min</source>
        <translation>40 min</translation>
    </message>
    <message>
        <source>5 h</source>
        <translation>5 h</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 min</translation>
    </message>
    <message>
        <source>50 min</source>
        <translation>50 min</translation>
    </message>
    <message>
        <source>Abs Preassure:</source>
        <translation>Abs. tryck:</translation>
    </message>
    <message>
        <source>Add a new transmitter</source>
        <translation>Lägg till en ny transmitter</translation>
    </message>
    <message>
        <source>Add transmitter</source>
        <translation>Lägg till transmitter</translation>
    </message>
    <message>
        <source>Alarm OFF:</source>
        <translation>Larm AV:</translation>
    </message>
    <message>
        <source>Alarm ON:</source>
        <translation>Larm PÅ:</translation>
    </message>
    <message>
        <source>Last alarm:</source>
        <translation>Senaste larm:</translation>
    </message>
    <message>
        <source>Analog Out</source>
        <translation>Analogutgång</translation>
    </message>
    <message>
        <source>Min measurable Flow</source>
        <translation>Minsta mätbara flöde</translation>
    </message>
    <message>
        <source>TP Coeffs</source>
        <translation>TP-koefficienter</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Turndown</source>
        <translation>Turndown-kvot</translation>
    </message>
    <message>
        <source>Change mode</source>
        <translation>Byt läge</translation>
    </message>
    <message>
        <source>Current:</source>
        <translation>Ström:</translation>
    </message>
    <message>
        <source>DP max:</source>
        <translation>DP max:</translation>
    </message>
    <message>
        <source>Directory does not exist: </source>
        <translation>Katalogen finns inte: </translation>
    </message>
    <message>
        <source>Directory is not writable: </source>
        <translation>Det går inte att skriva i katalogen: </translation>
    </message>
    <message>
        <source>The log directory could not be stored in %s: %s. It is stored again when the program ends.</source>
        <translation>Loggkatalogen kunde inte sparas i %s: %s. Den sparas igen när programmet avslutas.</translation>
    </message>
    <message>
        <source>Do you really want to remove this transmitter?</source>
        <translation>Vill du verkligen ta bort den här transmittern?</translation>
    </message>
    <message>
        <source>Factory Setup</source>
        <translation>Fabriksinställning</translation>
    </message>
    <message>
        <source>Flow rate</source>
        <translation>Flöde</translation>
    </message>
    <message>
        <source>Gas flow rate (abs)</source>
        <translation>Gasflöde (abs)</translation>
    </message>
    <message>
        <source>Gas flow rate (norm)</source>
        <translation>Gasflöde (norm)</translation>
    </message>
    <message>
        <source>HIGH DP ALARM</source>
        <translation>LARM HÖGT DP</translation>
    </message>
    <message>
        <source>HIGH FLOW ALARM</source>
        <translation>LARM HÖGT FLÖDE</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>LOW DP ALARM</source>
        <translation>LARM LÅGT DP</translation>
    </message>
    <message>
        <source>LOW FLOW ALARM</source>
        <translation>LARM LÅGT FLÖDE</translation>
    </message>
    <message>
        <source>Load settings</source>
        <translation>Läs in inställningar</translation>
    </message>
    <message>
        <source>Load transmitter settings from file</source>
        <translation>Läs in transmitterns inställningar från fil</translation>
    </message>
    <message>
        <source>Loading J transmitter with ID</source>
        <translation>Läser in J-transmitter med ID</translation>
    </message>
    <message>
        <source>Log directory not valid!
Please, choose a valid log directory</source>
        <translation>Loggkatalogen är ogiltig!
Välj en giltig loggkatalog</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Läge:</translation>
    </message>
    <message>
        <source>No transmitter is selected</source>
        <translation>Ingen transmitter är vald</translation>
    </message>
    <message>
        <source>Output signals</source>
        <translation>Utsignaler</translation>
    </message>
    <message>
        <source>P range:</source>
        <translation>P-område:</translation>
    </message>
    <message>
        <source>Pc:</source>
        <translation>Pc:</translation>
    </message>
    <message>
        <source>Pelvora: Critical</source>
        <translation>Pelvora: Kritiskt fel</translation>
    </message>
    <message>
        <source>Pelvora: Select log directory</source>
        <translation>Pelvora: Välj loggkatalog</translation>
    </message>
    <message>
        <source>Q max:</source>
        <translation>Q max:</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Fråga</translation>
    </message>
    <message>
        <source>Remove transmitter</source>
        <translation>Ta bort transmitter</translation>
    </message>
    <message>
        <source>Removing: </source>
        <translation>Tar bort: </translation>
    </message>
    <message>
        <source>Save transmitter settings to file</source>
        <translation>Spara transmitterns inställningar till fil</translation>
    </message>
    <message>
        <source>Select to log from transmitter</source>
        <translation>Markera för att logga från transmittern</translation>
    </message>
    <message>
        <source>Settings loaded successfully</source>
        <translation>Inställningarna lästes in</translation>
    </message>
    <message>
        <source>Settings loaded unsuccessfully</source>
        <translation>Inställningarna kunde inte läsas in</translation>
    </message>
    <message>
        <source>Starting logging data from this transmitter to log file.
Log directory: </source>
        <translation>Loggning av data från den här transmittern till loggfil startar.
Loggkatalog: </translation>
    </message>
    <message>
        <source>T range:</source>
        <translation>T-område:</translation>
    </message>
    <message>
        <source>Tc:</source>
        <translation>Tc:</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Tid</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totalt</translation>
    </message>
    <message>
        <source>Total: --</source>
        <translation>Totalt: --</translation>
    </message>
    <message>
        <source>Transmitter not found!</source>
        <translation>Transmittern hittades inte!</translation>
    </message>
    <message>
        <source>day</source>
        <translation>dygn</translation>
    </message>
    <message>
        <source>h</source>
        <translation>h</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Data logger</source>
        <translation>Dataloggning</translation>
    </message>
    <message>
        <source>Cannot open the data log file %s: %s</source>
        <translation>Kan inte öppna loggfilen %s: %s</translation>
    </message>
    <message>
        <source>Cannot write to the data log file %s: %s
Records are left out until it can be written again.</source>
        <translation>Kan inte skriva till loggfilen %s: %s
Poster utelämnas tills den kan skrivas igen.</translation>
    </message>
    <message>
        <source>%s (coefficient %s): %s</source>
        <translation>%s (koefficient %s): %s</translation>
    </message>
    <message>
        <source>refused by the transmitter:</source>
        <translation>nekades av transmittern:</translation>
    </message>
    <message>
        <source>Factory:</source>
        <translation>Fabrik:</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>Inställningar:</translation>
    </message>
    <message>
        <source>Calc. coefficients</source>
        <translation>Beräkningskoefficienter</translation>
    </message>
    <message>
        <source>Absolute Pressure:</source>
        <translation>Absolut tryck:</translation>
    </message>
    <message>
        <source>Alarm settings</source>
        <translation>Larminställningar</translation>
    </message>
    <message>
        <source>Set P1 and P2 to atmospheric pressure</source>
        <translation>Sätt P1 och P2 till atmosfärstryck</translation>
    </message>
    <message>
        <source>Default values for P1 and P2</source>
        <translation>Standardvärden för P1 och P2</translation>
    </message>
    <message>
        <source>Zero bar (g) for P1 and P2</source>
        <translation>Nollställ bar (g) för P1 och P2</translation>
    </message>
    <message>
        <source>Pelvora: Warning</source>
        <translation>Pelvora: Varning</translation>
    </message>
    <message>
        <source>Value out of range</source>
        <translation>Värdet ligger utanför området</translation>
    </message>
    <message>
        <source>Value is not a number</source>
        <translation>Värdet är inte ett tal</translation>
    </message>
    <message>
        <source>Value has too many decimals</source>
        <translation>Värdet har för många decimaler</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Lågt</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Högt</translation>
    </message>
    <message>
        <source> Flow Alarm</source>
        <translation> flödeslarm</translation>
    </message>
    <message>
        <source>Settings were not saved</source>
        <translation>Inställningarna sparades inte</translation>
    </message>
    <message>
        <source>ID used by: %s - %s</source>
        <translation>ID används av: %s - %s</translation>
    </message>
    <message>
        <source>ID used by: Autodetect</source>
        <translation>ID används av: Identifiera automatiskt</translation>
    </message>
    <message>
        <source>Pelvora: Reset P1 and P2</source>
        <translation>Pelvora: Återställ P1 och P2</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to atmospheric pressure conditions.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode and in ATMOSPHERIC conditions!&lt;br&gt;Would you like to proceed?</source>
        <translation>Du är på väg att återställa trycksensorerna till atmosfärstryck.&lt;br&gt;Se till att transmittern är i läget INGET FLÖDE och under ATMOSFÄRISKA förhållanden!&lt;br&gt;Vill du fortsätta?</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to zero bar (g).&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</source>
        <translation>Du är på väg att nollställa trycksensorerna till noll bar (g).&lt;br&gt;Se till att transmittern är i läget INGET FLÖDE!&lt;br&gt;Vill du fortsätta?</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to factory defaults.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</source>
        <translation>Du är på väg att återställa trycksensorerna till fabriksinställningarna.&lt;br&gt;Se till att transmittern är i läget INGET FLÖDE!&lt;br&gt;Vill du fortsätta?</translation>
    </message>
    <message>
        <source>The pressure sensors were not reset: the command could not be queued</source>
        <translation>Trycksensorerna återställdes inte: kommandot kunde inte köas</translation>
    </message>
    <message>
        <source>Reset P1 and P2</source>
        <translation>Återställ P1 och P2</translation>
    </message>
    <message>
        <source>P1 and P2 could not be read: the pressure sensors were not set</source>
        <translation>P1 och P2 kunde inte läsas: trycksensorerna ställdes inte in</translation>
    </message>
    <message>
        <source>J settings files (*.j);;All files (*)</source>
        <translation>J-inställningsfiler (*.j);;Alla filer (*)</translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation>Spara inställningar</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Öppna fil</translation>
    </message>
    <message>
        <source>Write operation</source>
        <translation>Skrivning</translation>
    </message>
    <message>
        <source>Read operation</source>
        <translation>Läsning</translation>
    </message>
    <message>
        <source>Data from file could not be written to file in a therad safe mode (mutex lock timed out)</source>
        <translation>Data kunde inte skrivas till filen på ett trådsäkert sätt (tidsgränsen för låset överskreds)</translation>
    </message>
    <message>
        <source>Failed to open file for writing!</source>
        <translation>Filen kunde inte öppnas för skrivning!</translation>
    </message>
    <message>
        <source>Failed to write data to file</source>
        <translation>Data kunde inte skrivas till filen</translation>
    </message>
    <message>
        <source>(wrote %d bytes)</source>
        <translation>(skrev %d byte)</translation>
    </message>
    <message>
        <source>Settings saved successfully</source>
        <translation>Inställningarna sparades</translation>
    </message>
    <message>
        <source>%s already exists.
Do you want to replace it?</source>
        <translation>%s finns redan.
Vill du ersätta den?</translation>
    </message>
    <message>
        <source>Failed to open file for reading!</source>
        <translation>Filen kunde inte öppnas för läsning!</translation>
    </message>
    <message>
        <source>Failed to read data from file</source>
        <translation>Data kunde inte läsas från filen</translation>
    </message>
    <message>
        <source>(read %d bytes)</source>
        <translation>(läste %d byte)</translation>
    </message>
    <message>
        <source>Data file corrupted!</source>
        <translation>Datafilen är skadad!</translation>
    </message>
    <message>
        <source>The settings were not loaded: the setup page does not take these values of the file:</source>
        <translation>Inställningarna lästes inte in: inställningssidan tar inte emot de här värdena i filen:</translation>
    </message>
    <message>
        <source>not a number</source>
        <translation>inget tal</translation>
    </message>
    <message>
        <source>out of range</source>
        <translation>utanför området</translation>
    </message>
    <message>
        <source>Max pressure</source>
        <translation>Max tryck</translation>
    </message>
    <message>
        <source>does not match %s</source>
        <translation>stämmer inte med %s</translation>
    </message>
    <message>
        <source>Q range</source>
        <translation>Q-område</translation>
    </message>
    <message>
        <source>DP range</source>
        <translation>DP-område</translation>
    </message>
    <message>
        <source>Drop out</source>
        <translation>Bortfall</translation>
    </message>
    <message>
        <source>4 mA</source>
        <translation>4 mA</translation>
    </message>
    <message>
        <source>20 mA</source>
        <translation>20 mA</translation>
    </message>
    <message>
        <source>Alarm ON</source>
        <translation>Larm PÅ</translation>
    </message>
    <message>
        <source>Alarm OFF</source>
        <translation>Larm AV</translation>
    </message>
    <message>
        <source>Absolute Pressure</source>
        <translation>Absolut tryck</translation>
    </message>
    <message>
        <source>Data from file could not be read</source>
        <translation>Data från filen kunde inte läsas</translation>
    </message>
    <message>
        <source>The file holds the settings of a class %s transmitter; this transmitter is class %s</source>
        <translation>Filen innehåller inställningar för en transmitter av klass %s; denna transmitter är av klass %s</translation>
    </message>
    <message>
        <source>Transmitter does not support this mode: </source>
        <translation>Transmittern stöder inte detta läge: </translation>
    </message>
    <message>
        <source>You need to change mode before loading this file.
 Do you want to change mode?</source>
        <translation>Du måste byta läge innan filen kan läsas in.
 Vill du byta läge?</translation>
    </message>
    <message>
        <source>to</source>
        <translation>till</translation>
    </message>
    <message>
        <source>Mode Change</source>
        <translation>Lägesbyte</translation>
    </message>
    <message>
        <source>You Need to reconnect the power to the Transmitter for it to output correctly in the new mode</source>
        <translation>Du måste bryta och återansluta transmitterns matning för att den ska mäta rätt i det nya läget</translation>
    </message>
    <message>
        <source>The mode was not changed: the transmitter did not take the new mode</source>
        <translation>Läget byttes inte: transmittern tog inte emot det nya läget</translation>
    </message>
    <message>
        <source>The mode was not changed: a coefficient of the new mode could not be written</source>
        <translation>Läget byttes inte: en koefficient som det nya läget behöver kunde inte skrivas</translation>
    </message>
    <message>
        <source>The transmitter does not answer any more: its setup was closed and nothing was written</source>
        <translation>Transmittern svarar inte längre: dess inställningar stängdes och ingenting skrevs</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address: its setup was closed without writing its settings, and it is looked for at address %s and at address %s</source>
        <translation>Transmittern bekräftade inte sin nya adress: dess inställningar stängdes utan att skrivas, och den söks på adress %s och på adress %s</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address: it is looked for at address %s and at address %s</source>
        <translation>Transmittern bekräftade inte sin nya adress: den söks på adress %s och på adress %s</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address %s and answers at its old address %s: its address was not changed</source>
        <translation>Transmittern bekräftade inte sin nya adress %s och svarar på sin gamla adress %s: dess adress ändrades inte</translation>
    </message>
    <message>
        <source>The settings file cannot be written now (%s), so the new address %s cannot be stored: should the program end before it is (a crash, a power cut), the next start looks for the transmitter at address %s and does not find it. Change the address to %s all the same?</source>
        <translation>Inställningsfilen kan inte skrivas nu (%s), så den nya adressen %s kan inte sparas: skulle programmet avslutas innan den skrivs (en krasch, ett strömavbrott), söker nästa start efter transmittern på adress %s och hittar den inte. Byta adress till %s ändå?</translation>
    </message>
    <message>
        <source>With No, the other settings are saved and the transmitter keeps address %s.</source>
        <translation>Med Nej sparas de övriga inställningarna och transmittern behåller adress %s.</translation>
    </message>
    <message>
        <source>The transmitter was lost after this was started: nothing was done</source>
        <translation>Transmittern förlorades efter att detta startades: ingenting gjordes</translation>
    </message>
    <message>
        <source>The transmitter does not answer: nothing was done</source>
        <translation>Transmittern svarar inte: ingenting gjordes</translation>
    </message>
    <message>
        <source>Another transmitter has been selected since this was started: nothing was done</source>
        <translation>En annan transmitter har valts sedan detta startades: ingenting gjordes</translation>
    </message>
    <message>
        <source>The transmitter does not answer: its factory setup stays open, and it is looked for until it answers</source>
        <translation>Transmittern svarar inte: fabriksinställningen förblir öppen, och transmittern söks tills den svarar</translation>
    </message>
    <message>
        <source>Transmitter %06u answers in place of transmitter %06u; it is not taken over</source>
        <translation>Transmitter %06u svarar i stället för transmitter %06u; den tas inte över</translation>
    </message>
    <message>
        <source>%s (coefficient %s)</source>
        <translation>%s (koefficient %s)</translation>
    </message>
    <message>
        <source>Low-pass filter</source>
        <translation>Lågpassfilter</translation>
    </message>
    <message>
        <source>Saving was cut short: these settings were not written to the transmitter:</source>
        <translation>Sparandet avbröts: de här inställningarna skrevs inte till transmittern:</translation>
    </message>
    <message>
        <source>Saving was cut short: the settings were written, but the transmitter was not read back</source>
        <translation>Sparandet avbröts: inställningarna skrevs, men transmittern lästes inte av igen</translation>
    </message>
    <message>
        <source>Failed to write %s (coefficient %03u)</source>
        <translation>Kunde inte skriva %s (koefficient %03u)</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>inget svar</translation>
    </message>
    <message>
        <source>Saving is done: all settings were written to the transmitter</source>
        <translation>Sparandet är klart: alla inställningar skrevs till transmittern</translation>
    </message>
    <message>
        <source>Saving is done, but these settings were not written to the transmitter:</source>
        <translation>Sparandet är klart, men de här inställningarna skrevs inte till transmittern:</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Öppna fil</translation>
    </message>
</context>
<context>
    <name>chModeDialog</name>
    <message>
        <location filename="../forms/chmodedialog.ui" line="+14"/>
        <source>Pelvora: Change mode</source>
        <translation>Pelvora: Byt läge</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Change mode</source>
        <translation>Byt läge</translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+280"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="-94"/>
        <source>Change to:</source>
        <translation>Byt till:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Current Mode:</source>
        <translation>Nuvarande läge:</translation>
    </message>
</context>
<context>
    <name>dataDisp</name>
    <message>
        <location filename="../forms/datadisp.ui" line="+19"/>
        <source>Form</source>
        <translation>Formulär</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Title</source>
        <translation>Rubrik</translation>
    </message>
    <message>
        <location line="+286"/>
        <source>0 %</source>
        <translation>0 %</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>max: </source>
        <translation>max: </translation>
    </message>
    <message>
        <location line="+7"/>
        <source>min: </source>
        <translation>min: </translation>
    </message>
</context>
<context>
    <name>display</name>
    <message>
        <location filename="../forms/display.ui" line="+14"/>
        <source>display</source>
        <translation>visning</translation>
    </message>
</context>
<context>
    <name>info</name>
    <message>
        <location filename="../forms/info.ui" line="+20"/>
        <source>info</source>
        <translation>information</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>S/N:</source>
        <translation>S/N:</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+26"/>
        <location line="+32"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="-227"/>
        <source>Class:</source>
        <translation>Klass:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Q max:</source>
        <translation>Q max:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>DP max:</source>
        <translation>DP max:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>P range:</source>
        <translation>P-område:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>T range:</source>
        <translation>T-område:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Address:</source>
        <translation>Adress:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Mode:</source>
        <translation>Läge:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
</context>
<context>
    <name>openFactoryDialog</name>
    <message>
        <location filename="../forms/openfactorydialog.ui" line="+14"/>
        <source>Pelvora: Open Factory Setup</source>
        <translation>Pelvora: Öppna fabriksinställning</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Open Factory Setup</source>
        <translation>Öppna fabriksinställning</translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+280"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="-94"/>
        <source>Open Setup with:</source>
        <translation>Öppna inställning med:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Current Mode:</source>
        <translation>Nuvarande läge:</translation>
    </message>
</context>
<context>
    <name>setup</name>
    <message>
        <location filename="../forms/setup.ui" line="+14"/>
        <source>setup</source>
        <translation>inställningar</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>J - Plugin settings</source>
        <translation>J - Insticksmodulens inställningar</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Data logger </source>
        <translation>Dataloggning </translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Select the transmitters you want to log from:</source>
        <translation>Välj de transmittrar du vill logga från:</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Time interval</source>
        <translation>Tidsintervall</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Transmitter</source>
        <translation>Transmitter</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Log directory:</source>
        <translation>Loggmapp:</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Change directory</source>
        <translation>Byt mapp</translation>
    </message>
    <message>
        <location line="+108"/>
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>Custom tag:</source>
        <translation>Egen märkning:</translation>
    </message>
    <message>
        <location line="+72"/>
        <source>Measurement range</source>
        <translation>Mätområde</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Max pressure:</source>
        <translation>Max tryck:</translation>
    </message>
    <message>
        <location line="+97"/>
        <source>Q range: 0 -</source>
        <translation>Q-område: 0 -</translation>
    </message>
    <message>
        <location line="+149"/>
        <source>DP range: 0 -</source>
        <translation>DP-område: 0 -</translation>
    </message>
    <message>
        <location line="+123"/>
        <source>Drop out:</source>
        <translation>Bortfall:</translation>
    </message>
    <message>
        <location line="+129"/>
        <source>Output signal</source>
        <translation>Utsignal</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>4 mA @</source>
        <translation>4 mA vid</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>20 mA @</source>
        <translation>20 mA vid</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Low pass filter:</source>
        <translation>Lågpassfilter:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>0 s</source>
        <translation>0 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.1 s</source>
        <translation>0,1 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.2 s</source>
        <translation>0,2 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.4 s</source>
        <translation>0,4 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.8 s</source>
        <translation>0,8 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>1.6 s</source>
        <translation>1,6 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>3.2 s</source>
        <translation>3,2 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>6.4 s</source>
        <translation>6,4 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>12 s</source>
        <translation>12 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>26 s</source>
        <translation>26 s</translation>
    </message>
    <message>
        <location line="+364"/>
        <source>Pressure settings</source>
        <translation>Tryckinställningar</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>P1:</source>
        <translation>P1:</translation>
    </message>
    <message>
        <location line="+110"/>
        <source>P2:</source>
        <translation>P2:</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>Reset pressure sensors P1 and P2</source>
        <translation>Återställ trycksensorerna P1 och P2</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zero bar (g) for P1 and P2</source>
        <translation>Nollställ bar (g) för P1 och P2</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Alarm settings</source>
        <translation>Larminställningar</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Alarm ON: </source>
        <translation>Larm TILL: </translation>
    </message>
    <message>
        <location line="+123"/>
        <source>Alarm OFF:</source>
        <translation>Larm FRÅN:</translation>
    </message>
    <message>
        <location line="+134"/>
        <source>STP</source>
        <translation>STP</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>NTP</source>
        <translation>NTP</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Custom TP</source>
        <translation>Egen TP</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Low Flow Alarm</source>
        <translation>Larm för lågt flöde</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>NOTE: Not the Settings on Transmitter</source>
        <translation>OBS: Inte inställningarna i transmittern</translation>
    </message>
    <message>
        <location line="+172"/>
        <source>Customized settings</source>
        <translation>Anpassade inställningar</translation>
    </message>
    <message>
        <location line="+113"/>
        <source>Factory defaults</source>
        <translation>Fabriksinställningar</translation>
    </message>
</context>
</TS>
