<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AddDialog</name>
    <message>
        <location filename="../forms/adddialog.ui" line="+14"/>
        <source>Pelvora: Add transmitter</source>
        <translation>Pelvora: Add transmitter</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Add a new J transmitter</source>
        <translation>Add a new J transmitter</translation>
    </message>
    <message>
        <location line="+185"/>
        <source>Add a new J transmitter with ID:</source>
        <translation>Add a new J transmitter with ID:</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>ID used by: --</source>
        <translation>ID used by: --</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Autodetect</source>
        <translation>Autodetect</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Serial port:</source>
        <translation>Serial port:</translation>
    </message>
    <message>
        <location line="+93"/>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Use V-328 A cable</source>
        <translation>Use V-328 A cable</translation>
    </message>
</context>
<context>
    <name>ChMBIDdialog</name>
    <message>
        <location filename="../forms/chmbiddialog.ui" line="+14"/>
        <source>Pelvora: Change MODBUS ID</source>
        <translation>Pelvora: Change MODBUS ID</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Change MODBUS ID</source>
        <translation>Change MODBUS ID</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="+186"/>
        <source>New MODBUS ID</source>
        <translation>New MODBUS ID</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>Current MODBUS ID:</source>
        <translation>Current MODBUS ID:</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>250</source>
        <translation>250</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>ID used by: --</source>
        <translation>ID used by: --</translation>
    </message>
</context>
<context>
    <name>Jui</name>
    <message>
        <location filename="../forms/detailtabs.ui" line="+14"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Overview</source>
        <translation>Overview</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Total: 0l</source>
        <translation>Total: 0l</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+383"/>
        <location line="+365"/>
        <location line="+377"/>
        <source>Show min/max values</source>
        <translation>Show min/max values</translation>
    </message>
    <message>
        <location line="-1116"/>
        <source>Show volume totalizer</source>
        <translation>Show volume totalizer</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Reset totalizer</source>
        <translation>Reset totalizer</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+365"/>
        <source>Show alarm ON value</source>
        <translation>Show alarm ON value</translation>
    </message>
    <message>
        <location line="-358"/>
        <location line="+365"/>
        <source>Show alarm OFF value</source>
        <translation>Show alarm OFF value</translation>
    </message>
    <message>
        <location line="-350"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Time frame:</source>
        <translation>Time frame:</translation>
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
        <translation>1 day</translation>
    </message>
    <message>
        <location line="-1055"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Output signals</source>
        <translation>Output signals</translation>
    </message>
    <message>
        <location line="-1063"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Current:</source>
        <translation>Current:</translation>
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
        <translation>Alarm ON:</translation>
    </message>
    <message>
        <location line="-1074"/>
        <location line="+378"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Alarm OFF:</source>
        <translation>Alarm OFF:</translation>
    </message>
    <message>
        <location line="-1061"/>
        <location line="+365"/>
        <location line="+351"/>
        <location line="+377"/>
        <source>Last alarm:</source>
        <translation>Last alarm:</translation>
    </message>
    <message>
        <location line="-1051"/>
        <source>Differential pressure</source>
        <translation>Differential pressure</translation>
    </message>
    <message>
        <location line="+365"/>
        <source>Temperature</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <location line="+351"/>
        <source>Static pressures</source>
        <translation>Static pressures</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Show pressure sensor P1</source>
        <translation>Show pressure sensor P1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Show pressure sensor P2</source>
        <translation>Show pressure sensor P2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Pelvora plugin for the J-series transmitters</source>
        <translation>Pelvora plugin for the J-series transmitters</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Could not make a copy of your settings (mutex error)</source>
        <translation>Could not make a copy of your settings (mutex error)</translation>
    </message>
    <message>
        <source>Read coefficient</source>
        <translation>Read coefficient</translation>
    </message>
    <message>
        <source>Write single coefficient</source>
        <translation>Write single coefficient</translation>
    </message>
    <message>
        <source>Read low-pass filter value</source>
        <translation>Read low-pass filter value</translation>
    </message>
    <message>
        <source>Write low-pass filter value</source>
        <translation>Write low-pass filter value</translation>
    </message>
    <message>
        <source>Initialising transmitter</source>
        <translation>Initialising transmitter</translation>
    </message>
    <message>
        <source>Read/Write MODBUS address</source>
        <translation>Read/Write MODBUS address</translation>
    </message>
    <message>
        <source>Read S/N</source>
        <translation>Read S/N</translation>
    </message>
    <message>
        <source>Read CH0 (float)</source>
        <translation>Read CH0 (float)</translation>
    </message>
    <message>
        <source>Read P1 (float)</source>
        <translation>Read P1 (float)</translation>
    </message>
    <message>
        <source>Read P2 (float)</source>
        <translation>Read P2 (float)</translation>
    </message>
    <message>
        <source>Read T (float)</source>
        <translation>Read T (float)</translation>
    </message>
    <message>
        <source>Read TOB1 (float)</source>
        <translation>Read TOB1 (float)</translation>
    </message>
    <message>
        <source>Read TOB2 (float)</source>
        <translation>Read TOB2 (float)</translation>
    </message>
    <message>
        <source>Read CH0 (integer)</source>
        <translation>Read CH0 (integer)</translation>
    </message>
    <message>
        <source>Read P1 (integer)</source>
        <translation>Read P1 (integer)</translation>
    </message>
    <message>
        <source>Read P2 (integer)</source>
        <translation>Read P2 (integer)</translation>
    </message>
    <message>
        <source>Read T (integer)</source>
        <translation>Read T (integer)</translation>
    </message>
    <message>
        <source>Read TOB1 (integer)</source>
        <translation>Read TOB1 (integer)</translation>
    </message>
    <message>
        <source>Read TOB2 (integer)</source>
        <translation>Read TOB2 (integer)</translation>
    </message>
    <message>
        <source>Set zero point</source>
        <translation>Set zero point</translation>
    </message>
    <message>
        <source>Read configuration parameter index 02</source>
        <translation>Read configuration parameter index 02</translation>
    </message>
    <message>
        <source>Read configuration parameter index 03</source>
        <translation>Read configuration parameter index 03</translation>
    </message>
    <message>
        <source>Write configuration parameter index 02</source>
        <translation>Write configuration parameter index 02</translation>
    </message>
    <message>
        <source>Write configuration parameter index 03</source>
        <translation>Write configuration parameter index 03</translation>
    </message>
    <message>
        <source>Write coefficient</source>
        <translation>Write coefficient</translation>
    </message>
    <message>
        <source>Unknown function (code 01)</source>
        <translation>Unknown function (code 01)</translation>
    </message>
    <message>
        <source>Incorrect parameters (code 02)</source>
        <translation>Incorrect parameters (code 02)</translation>
    </message>
    <message>
        <source>Incorrect data (code 03)</source>
        <translation>Incorrect data (code 03)</translation>
    </message>
    <message>
        <source>Not initialised (code 32)</source>
        <translation>Not initialised (code 32)</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>SQRT function threshold</source>
        <translation>SQRT function threshold</translation>
    </message>
    <message>
        <source>P1 offset</source>
        <translation>P1 offset</translation>
    </message>
    <message>
        <source>P1 gain</source>
        <translation>P1 gain</translation>
    </message>
    <message>
        <source>P2 offset</source>
        <translation>P2 offset</translation>
    </message>
    <message>
        <source>P2 gain</source>
        <translation>P2 gain</translation>
    </message>
    <message>
        <source>Anolog output offset</source>
        <translation>Anolog output offset</translation>
    </message>
    <message>
        <source>Anolog output gain</source>
        <translation>Anolog output gain</translation>
    </message>
    <message>
        <source>CH0 offset</source>
        <translation>CH0 offset</translation>
    </message>
    <message>
        <source>CH0 gain</source>
        <translation>CH0 gain</translation>
    </message>
    <message>
        <source>SW1 On / Pc (bar)</source>
        <translation>SW1 On / Pc (bar)</translation>
    </message>
    <message>
        <source>SW1 Off / Tc (grad K)</source>
        <translation>SW1 Off / Tc (grad K)</translation>
    </message>
    <message>
        <source>SW2 upper threshold</source>
        <translation>SW2 upper threshold</translation>
    </message>
    <message>
        <source>SW2 lower threshold</source>
        <translation>SW2 lower threshold</translation>
    </message>
    <message>
        <source>P1 minimum pressure</source>
        <translation>P1 minimum pressure</translation>
    </message>
    <message>
        <source>P1 maximum pressure</source>
        <translation>P1 maximum pressure</translation>
    </message>
    <message>
        <source>P2 minimum pressure</source>
        <translation>P2 minimum pressure</translation>
    </message>
    <message>
        <source>P2 maximum pressure</source>
        <translation>P2 maximum pressure</translation>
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
        <translation>P1 minimum temperature</translation>
    </message>
    <message>
        <source>P1 maximum temperature</source>
        <translation>P1 maximum temperature</translation>
    </message>
    <message>
        <source>P2 minimum temperature</source>
        <translation>P2 minimum temperature</translation>
    </message>
    <message>
        <source>P2 maximum temperature</source>
        <translation>P2 maximum temperature</translation>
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
        <translation>Analog output minimum pressure</translation>
    </message>
    <message>
        <source>Analog output maximum pressure</source>
        <translation>Analog output maximum pressure</translation>
    </message>
    <message>
        <source>Analog output minimum</source>
        <translation>Analog output minimum</translation>
    </message>
    <message>
        <source>Analog output maximum</source>
        <translation>Analog output maximum</translation>
    </message>
    <message>
        <source>Coeff 96</source>
        <translation>Coeff 96</translation>
    </message>
    <message>
        <source>Coeff 97</source>
        <translation>Coeff 97</translation>
    </message>
    <message>
        <source>Coeff 98</source>
        <translation>Coeff 98</translation>
    </message>
    <message>
        <source>Coeff 99</source>
        <translation>Coeff 99</translation>
    </message>
    <message>
        <source>Coeff 100</source>
        <translation>Coeff 100</translation>
    </message>
    <message>
        <source>Coeff 101</source>
        <translation>Coeff 101</translation>
    </message>
    <message>
        <source>Coeff 102</source>
        <translation>Coeff 102</translation>
    </message>
    <message>
        <source>Coeff 103</source>
        <translation>Coeff 103</translation>
    </message>
    <message>
        <source>Coeff 104</source>
        <translation>Coeff 104</translation>
    </message>
    <message>
        <source>Tc (grad K)</source>
        <translation>Tc (grad K)</translation>
    </message>
    <message>
        <source>Pc (bar)</source>
        <translation>Pc (bar)</translation>
    </message>
    <message>
        <source>Coeff 107</source>
        <translation>Coeff 107</translation>
    </message>
    <message>
        <source>Coeff 108</source>
        <translation>Coeff 108</translation>
    </message>
    <message>
        <source>Coeff 109</source>
        <translation>Coeff 109</translation>
    </message>
    <message>
        <source>Maximum flow rate (l/min)</source>
        <translation>Maximum flow rate (l/min)</translation>
    </message>
    <message>
        <source>Coeff 111</source>
        <translation>Coeff 111</translation>
    </message>
    <message>
        <source>DP</source>
        <translation>DP</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>Gas flow (abs)</source>
        <translation>Gas flow (abs)</translation>
    </message>
    <message>
        <source>Gas flow (norm)</source>
        <translation>Gas flow (norm)</translation>
    </message>
    <message>
        <source>UNKNOWN</source>
        <translation>UNKNOWN</translation>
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
        <translation>Inch H2O</translation>
    </message>
    <message>
        <source>Feet H2O</source>
        <translation>Feet H2O</translation>
    </message>
    <message>
        <source>Change MODBUS ID</source>
        <translation>Change MODBUS ID</translation>
    </message>
    <message>
        <source>MODBUS ID changed successfully</source>
        <translation>MODBUS ID changed successfully</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 day</translation>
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
        <translation>Abs Preassure:</translation>
    </message>
    <message>
        <source>Add a new transmitter</source>
        <translation>Add a new transmitter</translation>
    </message>
    <message>
        <source>Add transmitter</source>
        <translation>Add transmitter</translation>
    </message>
    <message>
        <source>Alarm OFF:</source>
        <translation>Alarm OFF:</translation>
    </message>
    <message>
        <source>Alarm ON:</source>
        <translation>Alarm ON:</translation>
    </message>
    <message>
        <source>Last alarm:</source>
        <translation>Last alarm:</translation>
    </message>
    <message>
        <source>Analog Out</source>
        <translation>Analog Out</translation>
    </message>
    <message>
        <source>Min measurable Flow</source>
        <translation>Min measurable Flow</translation>
    </message>
    <message>
        <source>TP Coeffs</source>
        <translation>TP Coeffs</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Turndown</source>
        <translation>Turndown</translation>
    </message>
    <message>
        <source>Change mode</source>
        <translation>Change mode</translation>
    </message>
    <message>
        <source>Current:</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>DP max:</source>
        <translation>DP max:</translation>
    </message>
    <message>
        <source>Directory does not exist: </source>
        <translation>Directory does not exist: </translation>
    </message>
    <message>
        <source>Directory is not writable: </source>
        <translation>Directory is not writable: </translation>
    </message>
    <message>
        <source>Do you really want to remove this transmitter?</source>
        <translation>Do you really want to remove this transmitter?</translation>
    </message>
    <message>
        <source>Factory Setup</source>
        <translation>Factory Setup</translation>
    </message>
    <message>
        <source>Flow rate</source>
        <translation>Flow rate</translation>
    </message>
    <message>
        <source>Gas flow rate (abs)</source>
        <translation>Gas flow rate (abs)</translation>
    </message>
    <message>
        <source>Gas flow rate (norm)</source>
        <translation>Gas flow rate (norm)</translation>
    </message>
    <message>
        <source>HIGH DP ALARM</source>
        <translation>HIGH DP ALARM</translation>
    </message>
    <message>
        <source>HIGH FLOW ALARM</source>
        <translation>HIGH FLOW ALARM</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>LOW DP ALARM</source>
        <translation>LOW DP ALARM</translation>
    </message>
    <message>
        <source>LOW FLOW ALARM</source>
        <translation>LOW FLOW ALARM</translation>
    </message>
    <message>
        <source>Load settings</source>
        <translation>Load settings</translation>
    </message>
    <message>
        <source>Load transmitter settings from file</source>
        <translation>Load transmitter settings from file</translation>
    </message>
    <message>
        <source>Loading J transmitter with ID</source>
        <translation>Loading J transmitter with ID</translation>
    </message>
    <message>
        <source>Log directory not valid!
Please, choose a valid log directory</source>
        <translation>Log directory not valid!
Please, choose a valid log directory</translation>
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
        <translation>Mode:</translation>
    </message>
    <message>
        <source>No transmitter is selected</source>
        <translation>No transmitter is selected</translation>
    </message>
    <message>
        <source>Output signals</source>
        <translation>Output signals</translation>
    </message>
    <message>
        <source>P range:</source>
        <translation>P range:</translation>
    </message>
    <message>
        <source>Pc:</source>
        <translation>Pc:</translation>
    </message>
    <message>
        <source>Pelvora: Critical</source>
        <translation>Pelvora: Critical</translation>
    </message>
    <message>
        <source>Pelvora: Select log directory</source>
        <translation>Pelvora: Select log directory</translation>
    </message>
    <message>
        <source>Q max:</source>
        <translation>Q max:</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Remove transmitter</source>
        <translation>Remove transmitter</translation>
    </message>
    <message>
        <source>Removing: </source>
        <translation>Removing: </translation>
    </message>
    <message>
        <source>Save transmitter settings to file</source>
        <translation>Save transmitter settings to file</translation>
    </message>
    <message>
        <source>Select to log from transmitter</source>
        <translation>Select to log from transmitter</translation>
    </message>
    <message>
        <source>Settings loaded successfully</source>
        <translation>Settings loaded successfully</translation>
    </message>
    <message>
        <source>Settings loaded unsuccessfully</source>
        <translation>Settings loaded unsuccessfully</translation>
    </message>
    <message>
        <source>Starting logging data from this transmitter to log file.
Log directory: </source>
        <translation>Starting logging data from this transmitter to log file.
Log directory: </translation>
    </message>
    <message>
        <source>T range:</source>
        <translation>T range:</translation>
    </message>
    <message>
        <source>Tc:</source>
        <translation>Tc:</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Total: --</source>
        <translation>Total: --</translation>
    </message>
    <message>
        <source>Transmitter not found!</source>
        <translation>Transmitter not found!</translation>
    </message>
    <message>
        <source>day</source>
        <translation>day</translation>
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
        <source>Factory:</source>
        <translation>Factory:</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>Settings:</translation>
    </message>
    <message>
        <source>Calc. coefficients</source>
        <translation>Calc. coefficients</translation>
    </message>
    <message>
        <source>Absolute Pressure:</source>
        <translation>Absolute Pressure:</translation>
    </message>
    <message>
        <source>Alarm settings</source>
        <translation>Alarm settings</translation>
    </message>
    <message>
        <source>Set P1 and P2 to atmospheric pressure</source>
        <translation>Set P1 and P2 to atmospheric pressure</translation>
    </message>
    <message>
        <source>Default values for P1 and P2</source>
        <translation>Default values for P1 and P2</translation>
    </message>
    <message>
        <source>Zero bar (g) for P1 and P2</source>
        <translation>Zero bar (g) for P1 and P2</translation>
    </message>
    <message>
        <source>Pelvora: Warning</source>
        <translation>Pelvora: Warning</translation>
    </message>
    <message>
        <source>Value out of range</source>
        <translation>Value out of range</translation>
    </message>
    <message>
        <source>Value is not a number</source>
        <translation>Value is not a number</translation>
    </message>
    <message>
        <source>Value has too many decimals</source>
        <translation>Value has too many decimals</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source> Flow Alarm</source>
        <translation> Flow Alarm</translation>
    </message>
    <message>
        <source>Settings were not saved</source>
        <translation>Settings were not saved</translation>
    </message>
    <message>
        <source>ID used by: %s - %s</source>
        <translation>ID used by: %s - %s</translation>
    </message>
    <message>
        <source>ID used by: Autodetect</source>
        <translation>ID used by: Autodetect</translation>
    </message>
    <message>
        <source>Pelvora: Reset P1 and P2</source>
        <translation>Pelvora: Reset P1 and P2</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to atmospheric pressure conditions.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode and in ATMOSPHERIC conditions!&lt;br&gt;Would you like to proceed?</source>
        <translation>You are about to reset the pressure sensors to atmospheric pressure conditions.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode and in ATMOSPHERIC conditions!&lt;br&gt;Would you like to proceed?</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to zero bar (g).&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</source>
        <translation>You are about to reset the pressure sensors to zero bar (g).&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</translation>
    </message>
    <message>
        <source>You are about to reset the pressure sensors to factory defaults.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</source>
        <translation>You are about to reset the pressure sensors to factory defaults.&lt;br&gt;Make sure that the transmitter is in NO-FLOW mode!&lt;br&gt;Would you like to proceed?</translation>
    </message>
    <message>
        <source>The pressure sensors were not reset: the command could not be queued</source>
        <translation>The pressure sensors were not reset: the command could not be queued</translation>
    </message>
    <message>
        <source>Reset P1 and P2</source>
        <translation>Reset P1 and P2</translation>
    </message>
    <message>
        <source>P1 and P2 could not be read: the pressure sensors were not set</source>
        <translation>P1 and P2 could not be read: the pressure sensors were not set</translation>
    </message>
    <message>
        <source>J settings files (*.j);;All files (*)</source>
        <translation>J settings files (*.j);;All files (*)</translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Write operation</source>
        <translation>Write operation</translation>
    </message>
    <message>
        <source>Read operation</source>
        <translation>Read operation</translation>
    </message>
    <message>
        <source>Data from file could not be written to file in a therad safe mode (mutex lock timed out)</source>
        <translation>Data from file could not be written to file in a therad safe mode (mutex lock timed out)</translation>
    </message>
    <message>
        <source>Failed to open file for writing!</source>
        <translation>Failed to open file for writing!</translation>
    </message>
    <message>
        <source>Failed to write data to file</source>
        <translation>Failed to write data to file</translation>
    </message>
    <message>
        <source>(wrote %d bytes)</source>
        <translation>(wrote %d bytes)</translation>
    </message>
    <message>
        <source>Settings saved successfully</source>
        <translation>Settings saved successfully</translation>
    </message>
    <message>
        <source>%s already exists.
Do you want to replace it?</source>
        <translation>%s already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>Failed to open file for reading!</source>
        <translation>Failed to open file for reading!</translation>
    </message>
    <message>
        <source>Failed to read data from file</source>
        <translation>Failed to read data from file</translation>
    </message>
    <message>
        <source>(read %d bytes)</source>
        <translation>(read %d bytes)</translation>
    </message>
    <message>
        <source>Data file corrupted!</source>
        <translation>Data file corrupted!</translation>
    </message>
    <message>
        <source>The settings were not loaded: the setup page does not take these values of the file:</source>
        <translation>The settings were not loaded: the setup page does not take these values of the file:</translation>
    </message>
    <message>
        <source>not a number</source>
        <translation>not a number</translation>
    </message>
    <message>
        <source>out of range</source>
        <translation>out of range</translation>
    </message>
    <message>
        <source>Max pressure</source>
        <translation>Max pressure</translation>
    </message>
    <message>
        <source>does not match %s</source>
        <translation>does not match %s</translation>
    </message>
    <message>
        <source>Q range</source>
        <translation>Q range</translation>
    </message>
    <message>
        <source>DP range</source>
        <translation>DP range</translation>
    </message>
    <message>
        <source>Drop out</source>
        <translation>Drop out</translation>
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
        <translation>Alarm ON</translation>
    </message>
    <message>
        <source>Alarm OFF</source>
        <translation>Alarm OFF</translation>
    </message>
    <message>
        <source>Absolute Pressure</source>
        <translation>Absolute Pressure</translation>
    </message>
    <message>
        <source>Data from file could not be read</source>
        <translation>Data from file could not be read</translation>
    </message>
    <message>
        <source>The file holds the settings of a class %s transmitter; this transmitter is class %s</source>
        <translation>The file holds the settings of a class %s transmitter; this transmitter is class %s</translation>
    </message>
    <message>
        <source>Transmitter does not support this mode: </source>
        <translation>Transmitter does not support this mode: </translation>
    </message>
    <message>
        <source>You need to change mode before loading this file.
 Do you want to change mode?</source>
        <translation>You need to change mode before loading this file.
 Do you want to change mode?</translation>
    </message>
    <message>
        <source>to</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Mode Change</source>
        <translation>Mode Change</translation>
    </message>
    <message>
        <source>You Need to reconnect the power to the Transmitter for it to output correctly in the new mode</source>
        <translation>You Need to reconnect the power to the Transmitter for it to output correctly in the new mode</translation>
    </message>
    <message>
        <source>The mode was not changed: the transmitter did not take the new mode</source>
        <translation>The mode was not changed: the transmitter did not take the new mode</translation>
    </message>
    <message>
        <source>The mode was not changed: a coefficient of the new mode could not be written</source>
        <translation>The mode was not changed: a coefficient of the new mode could not be written</translation>
    </message>
    <message>
        <source>The transmitter does not answer any more: its setup was closed and nothing was written</source>
        <translation>The transmitter does not answer any more: its setup was closed and nothing was written</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address: its setup was closed without writing its settings, and it is looked for at address %s and at address %s</source>
        <translation>The transmitter did not confirm its new address: its setup was closed without writing its settings, and it is looked for at address %s and at address %s</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address: it is looked for at address %s and at address %s</source>
        <translation>The transmitter did not confirm its new address: it is looked for at address %s and at address %s</translation>
    </message>
    <message>
        <source>The transmitter did not confirm its new address %s and answers at its old address %s: its address was not changed</source>
        <translation>The transmitter did not confirm its new address %s and answers at its old address %s: its address was not changed</translation>
    </message>
    <message>
        <source>The settings file cannot be written now (%s), so the new address %s cannot be stored: should the program end before it is (a crash, a power cut), the next start looks for the transmitter at address %s and does not find it. Change the address to %s all the same?</source>
        <translation>The settings file cannot be written now (%s), so the new address %s cannot be stored: should the program end before it is (a crash, a power cut), the next start looks for the transmitter at address %s and does not find it. Change the address to %s all the same?</translation>
    </message>
    <message>
        <source>With No, the other settings are saved and the transmitter keeps address %s.</source>
        <translation>With No, the other settings are saved and the transmitter keeps address %s.</translation>
    </message>
    <message>
        <source>The transmitter was lost after this was started: nothing was done</source>
        <translation>The transmitter was lost after this was started: nothing was done</translation>
    </message>
    <message>
        <source>The transmitter does not answer: nothing was done</source>
        <translation>The transmitter does not answer: nothing was done</translation>
    </message>
    <message>
        <source>Another transmitter has been selected since this was started: nothing was done</source>
        <translation>Another transmitter has been selected since this was started: nothing was done</translation>
    </message>
    <message>
        <source>The transmitter does not answer: its factory setup stays open, and it is looked for until it answers</source>
        <translation>The transmitter does not answer: its factory setup stays open, and it is looked for until it answers</translation>
    </message>
    <message>
        <source>Transmitter %06u answers in place of transmitter %06u; it is not taken over</source>
        <translation>Transmitter %06u answers in place of transmitter %06u; it is not taken over</translation>
    </message>
    <message>
        <source>%s (coefficient %s)</source>
        <translation>%s (coefficient %s)</translation>
    </message>
    <message>
        <source>Low-pass filter</source>
        <translation>Low-pass filter</translation>
    </message>
    <message>
        <source>Saving was cut short: these settings were not written to the transmitter:</source>
        <translation>Saving was cut short: these settings were not written to the transmitter:</translation>
    </message>
    <message>
        <source>Saving was cut short: the settings were written, but the transmitter was not read back</source>
        <translation>Saving was cut short: the settings were written, but the transmitter was not read back</translation>
    </message>
    <message>
        <source>Failed to write %s (coefficient %03u)</source>
        <translation>Failed to write %s (coefficient %03u)</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>Saving is done: all settings were written to the transmitter</source>
        <translation>Saving is done: all settings were written to the transmitter</translation>
    </message>
    <message>
        <source>Saving is done, but these settings were not written to the transmitter:</source>
        <translation>Saving is done, but these settings were not written to the transmitter:</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
</context>
<context>
    <name>chModeDialog</name>
    <message>
        <location filename="../forms/chmodedialog.ui" line="+14"/>
        <source>Pelvora: Change mode</source>
        <translation>Pelvora: Change mode</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Change mode</source>
        <translation>Change mode</translation>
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
        <translation>Change to:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Current Mode:</source>
        <translation>Current Mode:</translation>
    </message>
</context>
<context>
    <name>dataDisp</name>
    <message>
        <location filename="../forms/datadisp.ui" line="+19"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Title</source>
        <translation>Title</translation>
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
        <translation>display</translation>
    </message>
</context>
<context>
    <name>info</name>
    <message>
        <location filename="../forms/info.ui" line="+20"/>
        <source>info</source>
        <translation>info</translation>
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
        <translation>Class:</translation>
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
        <translation>P range:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>T range:</source>
        <translation>T range:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Address:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Mode:</source>
        <translation>Mode:</translation>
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
        <translation>Pelvora: Open Factory Setup</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>Open Factory Setup</source>
        <translation>Open Factory Setup</translation>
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
        <translation>Open Setup with:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Current Mode:</source>
        <translation>Current Mode:</translation>
    </message>
</context>
<context>
    <name>setup</name>
    <message>
        <location filename="../forms/setup.ui" line="+14"/>
        <source>setup</source>
        <translation>setup</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>J - Plugin settings</source>
        <translation>J - Plugin settings</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Data logger </source>
        <translation>Data logger </translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Select the transmitters you want to log from:</source>
        <translation>Select the transmitters you want to log from:</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Time interval</source>
        <translation>Time interval</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Transmitter</source>
        <translation>Transmitter</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Log directory:</source>
        <translation>Log directory:</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Change directory</source>
        <translation>Change directory</translation>
    </message>
    <message>
        <location line="+108"/>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>Custom tag:</source>
        <translation>Custom tag:</translation>
    </message>
    <message>
        <location line="+72"/>
        <source>Measurement range</source>
        <translation>Measurement range</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Max pressure:</source>
        <translation>Max pressure:</translation>
    </message>
    <message>
        <location line="+97"/>
        <source>Q range: 0 -</source>
        <translation>Q range: 0 -</translation>
    </message>
    <message>
        <location line="+149"/>
        <source>DP range: 0 -</source>
        <translation>DP range: 0 -</translation>
    </message>
    <message>
        <location line="+123"/>
        <source>Drop out:</source>
        <translation>Drop out:</translation>
    </message>
    <message>
        <location line="+129"/>
        <source>Output signal</source>
        <translation>Output signal</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>4 mA @</source>
        <translation>4 mA @</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>20 mA @</source>
        <translation>20 mA @</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Low pass filter:</source>
        <translation>Low pass filter:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>0 s</source>
        <translation>0 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.1 s</source>
        <translation>0.1 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.2 s</source>
        <translation>0.2 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.4 s</source>
        <translation>0.4 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>0.8 s</source>
        <translation>0.8 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>1.6 s</source>
        <translation>1.6 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>3.2 s</source>
        <translation>3.2 s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>6.4 s</source>
        <translation>6.4 s</translation>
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
        <translation>Pressure settings</translation>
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
        <translation>Reset pressure sensors P1 and P2</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zero bar (g) for P1 and P2</source>
        <translation>Zero bar (g) for P1 and P2</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Alarm settings</source>
        <translation>Alarm settings</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Alarm ON: </source>
        <translation>Alarm ON: </translation>
    </message>
    <message>
        <location line="+123"/>
        <source>Alarm OFF:</source>
        <translation>Alarm OFF:</translation>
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
        <translation>Custom TP</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Low Flow Alarm</source>
        <translation>Low Flow Alarm</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>NOTE: Not the Settings on Transmitter</source>
        <translation>NOTE: Not the Settings on Transmitter</translation>
    </message>
    <message>
        <location line="+172"/>
        <source>Customized settings</source>
        <translation>Customized settings</translation>
    </message>
    <message>
        <location line="+113"/>
        <source>Factory defaults</source>
        <translation>Factory defaults</translation>
    </message>
</context>
</TS>
