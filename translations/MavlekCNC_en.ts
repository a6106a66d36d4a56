<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TConfigPage</name>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Load from PC</source>
        <translation>Load from PC</translation>
    </message>
    <message>
        <source>Save to Fluid</source>
        <translation>Save to Fluid</translation>
    </message>
    <message>
        <source>Save to PC</source>
        <translation>Save to PC</translation>
    </message>
    <message>
        <source>Clear Memo</source>
        <translation>Clear Memo</translation>
    </message>
    <message>
        <source>Danach ESP32 neu starten</source>
        <translation>Then restart the ESP32</translation>
    </message>
</context>
<context>
    <name>TMainWindow</name>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Diese Funktion gibt es nur bei FluidNC-Steuerungen.</source>
        <translation>This function exists only on FluidNC controllers.</translation>
    </message>
    <message>
        <source>DXF Dateien (*.dxf);;Alle Dateien (*.*)</source>
        <translation>DXF files (*.dxf);;All files (*.*)</translation>
    </message>
    <message>
        <source>Keine Datei im Memo!</source>
        <translation>No file in the editor!</translation>
    </message>
    <message>
        <source>YAML Datei (*.yaml)</source>
        <translation>YAML file (*.yaml)</translation>
    </message>
    <message>
        <source>Datei gespeichert!</source>
        <translation>File saved!</translation>
    </message>
    <message>
        <source>Keine config.yaml geladen!</source>
        <translation>No config.yaml loaded!</translation>
    </message>
    <message>
        <source>Während ein Programm läuft, kann die config.yaml nicht gespeichert werden.</source>
        <translation>The config.yaml cannot be saved while a program is running.</translation>
    </message>
    <message>
        <source>Soll die config.yaml wirklich auf FluidNC überschrieben werden?</source>
        <translation>Really overwrite the config.yaml on FluidNC?</translation>
    </message>
    <message>
        <source>
Danach startet der ESP32 neu.</source>
        <translation>
The ESP32 restarts afterwards.</translation>
    </message>
    <message>
        <source>config.yaml erfolgreich gespeichert!</source>
        <translation>config.yaml saved successfully!</translation>
    </message>
    <message>
        <source>Verbindung wurde getrennt.</source>
        <translation>The link was closed.</translation>
    </message>
    <message>
        <source>Keine Verbindung zur Steuerung: der Neustart-Befehl wurde nicht gesendet.</source>
        <translation>No link to the controller: the restart command was not sent.</translation>
    </message>
</context>
</TS>
