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
    <name>TConfigTransfer</name>
    <message>
        <source>Ungültiger HTTP-Port %1: erlaubt sind 1 bis 65535</source>
        <translation>Invalid HTTP port %1: 1 to 65535 are allowed</translation>
    </message>
    <message>
        <source>Ungültige Adresse der Steuerung: &quot;%1&quot;</source>
        <translation>Invalid controller address: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>die Antwort ist größer als %1 MiB</source>
        <translation>the answer is larger than %1 MiB</translation>
    </message>
    <message>
        <source>keine Antwort innerhalb von %1 s, abgebrochen</source>
        <translation>no answer within %1 s, abandoned</translation>
    </message>
    <message>
        <source>abgebrochen</source>
        <translation>abandoned</translation>
    </message>
    <message>
        <source>keine HTTP-Antwort</source>
        <translation>no HTTP answer</translation>
    </message>
    <message>
        <source>Download von %1 fehlgeschlagen: </source>
        <translation>Download from %1 failed: </translation>
    </message>
    <message>
        <source>Upload nach %1 fehlgeschlagen: </source>
        <translation>Upload to %1 failed: </translation>
    </message>
</context>
<context>
    <name>TDriverSelectDialog</name>
    <message>
        <source>Treiber auswählen</source>
        <translation>Choose the drivers</translation>
    </message>
    <message>
        <source>STEP/DIR extern</source>
        <translation>STEP/DIR external</translation>
    </message>
</context>
<context>
    <name>TLinkChoice</name>
    <message>
        <source>Steuerung über das Netzwerk (LAN) oder ein USB-Kabel (serielle Schnittstelle)</source>
        <translation>Controller over the network (LAN) or a USB cable (serial port)</translation>
    </message>
    <message>
        <source>Serielle Schnittstelle der Steuerung; die Liste zeigt die vorhandenen, ein Gerätepfad kann auch eingetippt werden</source>
        <translation>The controller&apos;s serial port; the list shows those present, a device path can be typed as well</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baud rate</translation>
    </message>
</context>
<context>
    <name>TMachinePage</name>
    <message>
        <source>Eilgänge (G0) des Programms in der Ansicht zeigen</source>
        <translation>Show the program&apos;s rapid moves (G0) in the view</translation>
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
    <message>
        <source>Verbindung zum AVR fehlgeschlagen: </source>
        <translation>Link to the AVR failed: </translation>
    </message>
    <message>
        <source> Strom</source>
        <translation> current</translation>
    </message>
    <message>
        <source>Max Strom %1 in Ampere:</source>
        <translation>Max current %1 in amperes:</translation>
    </message>
    <message>
        <source>runApms %1 ist kleiner als holdApms.!</source>
        <translation>runApms %1 is smaller than holdApms!</translation>
    </message>
    <message>
        <source>holdApms %1 ist größer als runApms %1.! </source>
        <translation>holdApms %1 is larger than runApms %1! </translation>
    </message>
</context>
<context>
    <name>TView3D</name>
    <message>
        <source>Linke Taste ziehen: drehen
Rechte Taste ziehen: verschieben
Rad: zoomen um den Punkt unter dem Zeiger
Klick (CAM): Kontur wählen, mit Umschalt dazunehmen</source>
        <translation>Left drag: turn
Right drag: move
Wheel: zoom about the point under the pointer
Click (CAM): pick a contour, with Shift add it</translation>
    </message>
</context>
</TS>
