<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>ConfigText</name>
    <message>
        <source>%1 ist keine lesbare Datei</source>
        <translation>%1 is not a readable file</translation>
    </message>
    <message>
        <source>Die Datei %1 ist zu groß für eine Konfiguration (mehr als %2 MiB)</source>
        <translation>The file %1 is too large for a configuration (more than %2 MiB)</translation>
    </message>
</context>
<context>
    <name>TCamPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Load DXF</source>
        <translation>Load DXF</translation>
    </message>
    <message>
        <source>Save project</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Load project</source>
        <translation>Load project</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Clear All</translation>
    </message>
    <message>
        <source>Join pieces, units, blocks</source>
        <translation>Join pieces, units, blocks</translation>
    </message>
    <message>
        <source>Join lines and arcs whose ends meet into contours, scale the drawing to millimetres by its unit and draw the blocks it places</source>
        <translation>Join lines and arcs whose ends meet into contours, scale the drawing to millimetres by its unit and draw the blocks it places</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Show All</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Load the G-code into the machine page</source>
        <translation>Load the G-code into the machine page</translation>
    </message>
    <message>
        <source>To machine</source>
        <translation>To machine</translation>
    </message>
    <message>
        <source>Move the operation up</source>
        <translation>Move the operation up</translation>
    </message>
    <message>
        <source>Move the operation down</source>
        <translation>Move the operation down</translation>
    </message>
    <message>
        <source>Save one program for all operations (or those picked)</source>
        <translation>Save one program for all operations (or those picked)</translation>
    </message>
    <message>
        <source>Save job</source>
        <translation>Save job</translation>
    </message>
    <message>
        <source>Load one program for all operations (or those picked) into the machine page</source>
        <translation>Load one program for all operations (or those picked) into the machine page</translation>
    </message>
    <message>
        <source>Job to machine</source>
        <translation>Job to machine</translation>
    </message>
    <message>
        <source>G-code preview - Select operation</source>
        <translation>G-code preview - Select operation</translation>
    </message>
    <message>
        <source>Calculate</source>
        <translation>Calculate</translation>
    </message>
    <message>
        <source>Milling</source>
        <translation>Milling</translation>
    </message>
    <message>
        <source>Drilling</source>
        <translation>Drilling</translation>
    </message>
    <message>
        <source>Set up the next operation; the operations made stay as they are</source>
        <translation>Set up the next operation; the operations made stay as they are</translation>
    </message>
    <message>
        <source>Next operation</source>
        <translation>Next operation</translation>
    </message>
    <message>
        <source>Tools...</source>
        <translation>Tools...</translation>
    </message>
    <message>
        <source>Open tool manager</source>
        <translation>Open tool manager</translation>
    </message>
    <message>
        <source>Edit bridges</source>
        <translation>Edit tabs</translation>
    </message>
    <message>
        <source>Show material</source>
        <translation>Show stock</translation>
    </message>
    <message>
        <source>Move DXF</source>
        <translation>Move DXF</translation>
    </message>
    <message>
        <source>Grid on</source>
        <translation>Grid on</translation>
    </message>
    <message>
        <source>Grid off</source>
        <translation>Grid off</translation>
    </message>
    <message>
        <source>W / H / T</source>
        <translation>W / H / T</translation>
    </message>
    <message>
        <source>X / Y</source>
        <translation>X / Y</translation>
    </message>
    <message>
        <source>DXF Dateien (*.dxf);;Alle Dateien (*)</source>
        <translation>DXF files (*.dxf);;All files (*)</translation>
    </message>
    <message>
        <source>%1 was not loaded. %2 The drawing shown stays as it was.</source>
        <translation>%1 was not loaded. %2 The drawing shown stays as it was.</translation>
    </message>
    <message>
        <source>%1 is damaged. %2
%3 closed contour(s) could be read. Load them anyway?</source>
        <translation>%1 is damaged. %2
%3 closed contour(s) could be read. Load them anyway?</translation>
    </message>
    <message>
        <source>%1 was not loaded: it is cut short.</source>
        <translation>%1 was not loaded: it is cut short.</translation>
    </message>
    <message>
        <source>Keep the %1 operation(s) made so far? They were made from the contours of the drawing loaded before; kept, they are taken off the view.</source>
        <translation>Keep the %1 operation(s) made so far? They were made from the contours of the drawing loaded before; kept, they are taken off the view.</translation>
    </message>
    <message>
        <source>Warning: %1 %2</source>
        <translation>Warning: %1 %2</translation>
    </message>
    <message>
        <source>%1 closed contours found</source>
        <translation>%1 closed contours found</translation>
    </message>
    <message>
        <source>Start position: X=%1 Y=%2</source>
        <translation>Start position: X=%1 Y=%2</translation>
    </message>
    <message>
        <source>Error while loading: </source>
        <translation>Error while loading: </translation>
    </message>
    <message>
        <source>No DXF loaded yet.</source>
        <translation>No DXF loaded yet.</translation>
    </message>
    <message>
        <source>DXF moved by X=%1 Y=%2 (new start: X=%3 Y=%4)</source>
        <translation>DXF moved by X=%1 Y=%2 (new start: X=%3 Y=%4)</translation>
    </message>
    <message>
        <source>Please enter valid (positive) values for width/height/thickness.</source>
        <translation>Please enter valid (positive) values for width/height/thickness.</translation>
    </message>
    <message>
        <source>Please select one or more contours first (click / Shift+click).</source>
        <translation>Please select one or more contours first (click / Shift+click).</translation>
    </message>
    <message>
        <source>Calculating toolpaths...</source>
        <translation>Calculating toolpaths...</translation>
    </message>
    <message>
        <source>Calculation cancelled.</source>
        <translation>Calculation cancelled.</translation>
    </message>
    <message>
        <source>Values for the next operation</source>
        <translation>Values for the next operation</translation>
    </message>
    <message>
        <source>Editing: %1</source>
        <translation>Editing: %1</translation>
    </message>
    <message>
        <source>Please select an operation from the list first.</source>
        <translation>Please select an operation from the list first.</translation>
    </message>
    <message>
        <source>Wirklich alle Operationen loeschen?</source>
        <translation>Really delete all operations?</translation>
    </message>
    <message>
        <source>Recalculation cancelled; &quot;%1&quot; keeps its values.</source>
        <translation>Recalculation cancelled; &quot;%1&quot; keeps its values.</translation>
    </message>
    <message>
        <source>Toolpaths of &quot;%1&quot; recalculated: %2 path(s)</source>
        <translation>Toolpaths of &quot;%1&quot; recalculated: %2 path(s)</translation>
    </message>
    <message>
        <source>There is no GCode to save yet. Please check that depth/drill depth &gt; 0 is entered.</source>
        <translation>There is no G-code to save yet. Please check that a depth/drill depth &gt; 0 is entered.</translation>
    </message>
    <message>
        <source>Generating G-code...</source>
        <translation>Generating G-code...</translation>
    </message>
    <message>
        <source>G-code preview - cancelled</source>
        <translation>G-code preview - cancelled</translation>
    </message>
    <message>
        <source>There are no operations yet.</source>
        <translation>There are no operations yet.</translation>
    </message>
    <message>
        <source>Please set &quot;Tab mode&quot; to &quot;Manual&quot; to place tabs by hand.</source>
        <translation>Please set &quot;Tab mode&quot; to &quot;Manual&quot; to place tabs by hand.</translation>
    </message>
    <message>
        <source>This operation has no toolpath.</source>
        <translation>This operation has no toolpath.</translation>
    </message>
    <message>
        <source>Generating the job...</source>
        <translation>Generating the job...</translation>
    </message>
    <message>
        <source>Not in the job (no depth): %1</source>
        <translation>Not in the job (no depth): %1</translation>
    </message>
    <message>
        <source>Job: %1 operation(s), %2 tool change(s)</source>
        <translation>Job: %1 operation(s), %2 tool change(s)</translation>
    </message>
    <message>
        <source>MavlekCAM-Projekt (*.mavlek);;Alle Dateien (*)</source>
        <translation>MavlekCAM project (*.mavlek);;All files (*)</translation>
    </message>
    <message>
        <source>
(%1 more in the message list)</source>
        <translation>
(%1 more in the message list)</translation>
    </message>
    <message>
        <source>The project file %1 is damaged:%2
Load what could be read?</source>
        <translation>The project file %1 is damaged:%2
Load what could be read?</translation>
    </message>
    <message>
        <source>Project not loaded: %1 is damaged.</source>
        <translation>Project not loaded: %1 is damaged.</translation>
    </message>
    <message>
        <source>Could not reload the DXF file: </source>
        <translation>Could not reload the DXF file: </translation>
    </message>
    <message>
        <source>Note: The original DXF file was not found (</source>
        <translation>Note: The original DXF file was not found (</translation>
    </message>
    <message>
        <source>). The operations will be loaded anyway.</source>
        <translation>). The operations will be loaded anyway.</translation>
    </message>
    <message>
        <source>Project loaded: %1 operation(s)</source>
        <translation>Project loaded: %1 operation(s)</translation>
    </message>
</context>
<context>
    <name>TCamPageGrid</name>
    <message>
        <source>As made</source>
        <translation>As made</translation>
    </message>
    <message>
        <source>Holes first, nearest</source>
        <translation>Holes first, nearest</translation>
    </message>
    <message>
        <source>Cut bottom</source>
        <translation>Cut bottom</translation>
    </message>
    <message>
        <source>Stock bottom</source>
        <translation>Stock bottom</translation>
    </message>
    <message>
        <source>Tool</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>Pocket</source>
        <translation>Pocket</translation>
    </message>
    <message>
        <source>Inside</source>
        <translation>Inside</translation>
    </message>
    <message>
        <source>Outside</source>
        <translation>Outside</translation>
    </message>
    <message>
        <source>On path</source>
        <translation>On path</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Climb</source>
        <translation>Climb</translation>
    </message>
    <message>
        <source>Conventional</source>
        <translation>Conventional</translation>
    </message>
    <message>
        <source>Diameter</source>
        <translation>Diameter</translation>
    </message>
    <message>
        <source>Stepover %</source>
        <translation>Stepover %</translation>
    </message>
    <message>
        <source>Depth</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>Passes</source>
        <translation>Passes</translation>
    </message>
    <message>
        <source>Plunge</source>
        <translation>Plunge</translation>
    </message>
    <message>
        <source>Feed rate</source>
        <translation>Feed rate</translation>
    </message>
    <message>
        <source>Tab count</source>
        <translation>Tab count</translation>
    </message>
    <message>
        <source>Tab width</source>
        <translation>Tab width</translation>
    </message>
    <message>
        <source>Tab height</source>
        <translation>Tab height</translation>
    </message>
    <message>
        <source>Tab mode</source>
        <translation>Tab mode</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>inch</translation>
    </message>
    <message>
        <source>Spindle speed</source>
        <translation>Spindle speed</translation>
    </message>
    <message>
        <source>Cut order</source>
        <translation>Cut order</translation>
    </message>
    <message>
        <source>Tabs from</source>
        <translation>Tabs from</translation>
    </message>
    <message>
        <source>Drill depth</source>
        <translation>Drill depth</translation>
    </message>
    <message>
        <source>Dwell (s)</source>
        <translation>Dwell (s)</translation>
    </message>
    <message>
        <source>Peck step</source>
        <translation>Peck step</translation>
    </message>
    <message>
        <source>Retract height</source>
        <translation>Retract height</translation>
    </message>
    <message>
        <source>Chords</source>
        <translation>Chords</translation>
    </message>
    <message>
        <source>G2/G3 arcs</source>
        <translation>G2/G3 arcs</translation>
    </message>
    <message>
        <source>Curves</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>Ramp</source>
        <translation>Ramp</translation>
    </message>
    <message>
        <source>Helix</source>
        <translation>Helix</translation>
    </message>
    <message>
        <source>Ramp angle</source>
        <translation>Ramp angle</translation>
    </message>
    <message>
        <source>Helix % of tool</source>
        <translation>Helix % of tool</translation>
    </message>
</context>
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
    <name>TCoreMessage</name>
    <message>
        <source>Verbindung verloren</source>
        <translation>link lost</translation>
    </message>
    <message>
        <source>ALARM:4 (Taster war schon ausgelöst)</source>
        <translation>ALARM:4 (the probe was already touching)</translation>
    </message>
    <message>
        <source>ALARM:5 (keine Berührung)</source>
        <translation>ALARM:5 (no contact)</translation>
    </message>
    <message>
        <source>keine Meldung [PRB:] vom Taster</source>
        <translation>no [PRB:] report from the probe</translation>
    </message>
    <message>
        <source>keine Berührung ([PRB:...:0])</source>
        <translation>no contact ([PRB:...:0])</translation>
    </message>
    <message>
        <source>Arbeitsversatz (WCO) der Steuerung noch nicht bekannt</source>
        <translation>the controller&apos;s work offset (WCO) is not known yet</translation>
    </message>
    <message>
        <source>Maschinenposition der Steuerung nicht bekannt</source>
        <translation>the controller&apos;s machine position is not known</translation>
    </message>
    <message>
        <source>G92 in den übersprungenen Zeilen wird nicht wiederholt</source>
        <translation>G92 in the skipped lines is not repeated</translation>
    </message>
    <message>
        <source>Die X/Y-Position vor der Startzeile ist unbekannt</source>
        <translation>The X/Y position before the start line is unknown</translation>
    </message>
    <message>
        <source>Die Z-Höhe vor der Startzeile ist unbekannt; es wird nicht eingetaucht</source>
        <translation>The Z height before the start line is unknown; the tool is not plunged</translation>
    </message>
    <message>
        <source>Die Startzeile setzt einen Kreisbogen (%1) fort; bitte eine Zeile mit eigenem Bewegungsbefehl wählen</source>
        <translation>The start line continues an arc (%1); please pick a line with a motion command of its own</translation>
    </message>
    <message>
        <source>Werkzeug T%1 muss eingespannt sein</source>
        <translation>Tool T%1 must be clamped</translation>
    </message>
    <message>
        <source>%1 bei %2</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>ein ausführbares Programm (ELF)</source>
        <translation>an executable program (ELF)</translation>
    </message>
    <message>
        <source>ein ausführbares Programm (EXE)</source>
        <translation>an executable program (EXE)</translation>
    </message>
    <message>
        <source>ein PNG-Bild</source>
        <translation>a PNG image</translation>
    </message>
    <message>
        <source>ein JPEG-Bild</source>
        <translation>a JPEG image</translation>
    </message>
    <message>
        <source>ein GIF-Bild</source>
        <translation>a GIF image</translation>
    </message>
    <message>
        <source>ein PDF-Dokument</source>
        <translation>a PDF document</translation>
    </message>
    <message>
        <source>ein ZIP-Archiv</source>
        <translation>a ZIP archive</translation>
    </message>
    <message>
        <source>eine DXF-Zeichnung</source>
        <translation>a DXF drawing</translation>
    </message>
    <message>
        <source>eine SVG-Zeichnung</source>
        <translation>an SVG drawing</translation>
    </message>
    <message>
        <source>eine HTML-Seite</source>
        <translation>an HTML page</translation>
    </message>
    <message>
        <source>eine Binärdatei</source>
        <translation>a binary file</translation>
    </message>
    <message>
        <source>Text, der kein G-Code ist (%1 von %2 Zeilen)</source>
        <translation>text that is not G-code (%1 of %2 lines)</translation>
    </message>
    <message>
        <source>Nullpunkt und Sperre bleiben wie in der Steuerung: die Steuerung meldet Alarm (entsperren mit Home oder $X)</source>
        <translation>Zero and lock stay as they are in the controller: the controller reports an alarm (unlock with Home or $X)</translation>
    </message>
    <message>
        <source>Nullpunkt und Sperre bleiben wie in der Steuerung: ein Auftrag wurde unterbrochen</source>
        <translation>Zero and lock stay as they are in the controller: a job was interrupted</translation>
    </message>
    <message>
        <source>Nullpunkt und Sperre bleiben wie in der Steuerung: die Verbindung war verloren</source>
        <translation>Zero and lock stay as they are in the controller: the link was lost</translation>
    </message>
    <message>
        <source>Nullpunkt und Sperre bleiben wie in der Steuerung: erneute Verbindung</source>
        <translation>Zero and lock stay as they are in the controller: connected again</translation>
    </message>
    <message>
        <source>Nullpunkt und Sperre bleiben wie in der Steuerung: beim Verbinden nicht nullen (Einstellung)</source>
        <translation>Zero and lock stay as they are in the controller: no zeroing on connect (setting)</translation>
    </message>
    <message>
        <source>Keine Antastbewegung (G38.2) im Feld &quot;Probe + Zero&quot;</source>
        <translation>No probing move (G38.2) in the field &quot;Probe + Zero&quot;</translation>
    </message>
    <message>
        <source>Plattendicke, -breite und -tiefe müssen größer als 0 sein, der Werkzeugdurchmesser mindestens 0</source>
        <translation>The plate&apos;s thickness, width and depth must be greater than 0, the tool diameter at least 0</translation>
    </message>
    <message>
        <source>Antastweg und Vorschub des Längentasters müssen größer als 0 sein</source>
        <translation>The tool setter&apos;s travel and feed must be greater than 0</translation>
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
    <message>
        <source>My ESP32 IP</source>
        <translation>My ESP32 IP</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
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
    <message>
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Buffered</source>
        <translation>Buffered</translation>
    </message>
    <message>
        <source>Keep the controller&apos;s receive buffer filled (for slow links)</source>
        <translation>Keep the controller&apos;s receive buffer filled (for slow links)</translation>
    </message>
    <message>
        <source>Halt bei M6</source>
        <translation>Halt at M6</translation>
    </message>
    <message>
        <source>Vor einem Werkzeugwechsel (M6) anhalten; weiter mit &quot;Resume&quot;</source>
        <translation>Halt before a tool change (M6); go on with &quot;Resume&quot;</translation>
    </message>
    <message>
        <source>Ab dieser Zeile starten…</source>
        <translation>Start from this line…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Clear GLS</source>
        <translation>Clear trail</translation>
    </message>
    <message>
        <source>Set Plate</source>
        <translation>Set Plate</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>Feed</source>
        <translation>Feed</translation>
    </message>
    <message>
        <source>Rapid</source>
        <translation>Rapid</translation>
    </message>
    <message>
        <source>Spindle</source>
        <translation>Spindle</translation>
    </message>
    <message>
        <source>Sende</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Probe</source>
        <translation>Probe</translation>
    </message>
    <message>
        <source>Probe + Zero</source>
        <translation>Probe + Zero</translation>
    </message>
    <message>
        <source>Plattendicke mm:</source>
        <translation>Plate thickness mm:</translation>
    </message>
    <message>
        <source>Ecke B×T mm:</source>
        <translation>Corner W×D mm:</translation>
    </message>
    <message>
        <source>Fräser Ø:</source>
        <translation>Cutter Ø:</translation>
    </message>
    <message>
        <source>vorne links</source>
        <translation>front left</translation>
    </message>
    <message>
        <source>vorne rechts</source>
        <translation>front right</translation>
    </message>
    <message>
        <source>hinten links</source>
        <translation>back left</translation>
    </message>
    <message>
        <source>hinten rechts</source>
        <translation>back right</translation>
    </message>
    <message>
        <source>Ecke antasten</source>
        <translation>Probe corner</translation>
    </message>
    <message>
        <source>Werkzeug über der Plattenmitte: Z, X und Y antasten, dann den Nullpunkt an die Werkstückecke setzen</source>
        <translation>Tool above the middle of the plate: probe Z, X and Y, then set the zero at the corner of the workpiece</translation>
    </message>
    <message>
        <source>Längentaster X Y Z:</source>
        <translation>Tool setter X Y Z:</translation>
    </message>
    <message>
        <source>Maschinenkoordinaten über dem festen Taster, von wo aus nach unten angetastet wird</source>
        <translation>Machine coordinates above the fixed tool setter, from where the probing goes down</translation>
    </message>
    <message>
        <source>Länge messen</source>
        <translation>Measure length</translation>
    </message>
    <message>
        <source>Erstes Mal: Referenz des Werkzeugs; beim Werkzeugwechsel: Z-Nullpunkt um den Längenunterschied verschieben</source>
        <translation>First time: the tool&apos;s reference; at a tool change: shift the Z zero by the difference in length</translation>
    </message>
    <message>
        <source>Verbinden: $X + Nullpunkt</source>
        <translation>Connect: $X + zero</translation>
    </message>
    <message>
        <source>Beim ersten Verbinden entsperren und die Position zum Werkstück-Nullpunkt machen</source>
        <translation>On the first connect, unlock and make the position the work zero</translation>
    </message>
    <message>
        <source>off</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Microsteps XYZ</source>
        <translation>Microsteps XYZ</translation>
    </message>
    <message>
        <source>RunMode</source>
        <translation>Run mode</translation>
    </message>
    <message>
        <source>Driver Status</source>
        <translation>Driver status</translation>
    </message>
    <message>
        <source>X Hold</source>
        <translation>X hold</translation>
    </message>
    <message>
        <source>Y Hold</source>
        <translation>Y hold</translation>
    </message>
    <message>
        <source>Z Hold</source>
        <translation>Z hold</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Hold</source>
        <translation>Hold</translation>
    </message>
    <message>
        <source>Feed %1%</source>
        <translation>Feed %1%</translation>
    </message>
    <message>
        <source>Rapid %1%</source>
        <translation>Rapid %1%</translation>
    </message>
    <message>
        <source>Spindle %1%</source>
        <translation>Spindle %1%</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>ON</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>Lade G-Code...</source>
        <translation>Loading G-code...</translation>
    </message>
    <message>
        <source>veraltet: letzter Statusbericht vor %1 s</source>
        <translation>stale: last status report %1 s ago</translation>
    </message>
    <message>
        <source>Konsole speichern…</source>
        <translation>Save console…</translation>
    </message>
    <message>
        <source>Die Konsole hält %1 Zeilen: ab jetzt fallen die ältesten weg (Rechtsklick: &quot;Konsole speichern…&quot;).</source>
        <translation>The console holds %1 lines: from now on the oldest are dropped (right click: &quot;Save console…&quot;).</translation>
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
    <message>
        <source>Auftragsprotokoll nicht geschrieben: </source>
        <translation>Job journal not written: </translation>
    </message>
    <message>
        <source>Programm beendet</source>
        <translation>program ended</translation>
    </message>
    <message>
        <source>Der letzte Auftrag wurde vor Zeile %1 unterbrochen (%2).
Ab Zeile %1 fortsetzen?</source>
        <translation>The last job was interrupted before line %1 (%2).
Continue from line %1?</translation>
    </message>
    <message>
        <source>Ungültige Angabe für %1: &quot;%2&quot; (erlaubt: %3 bis %4 mm)</source>
        <translation>Invalid value for %1: &quot;%2&quot; (allowed: %3 to %4 mm)</translation>
    </message>
    <message>
        <source>Ungültige Position des Längentasters &quot;%1&quot;: erwartet &quot;X Y Z&quot; in Maschinenkoordinaten, z. B. &quot;100 50 -5&quot;</source>
        <translation>Invalid tool setter position &quot;%1&quot;: expected &quot;X Y Z&quot; in machine coordinates, e.g. &quot;100 50 -5&quot;</translation>
    </message>
    <message>
        <source>die Plattenbreite</source>
        <translation>the plate width</translation>
    </message>
    <message>
        <source>die Plattentiefe</source>
        <translation>the plate depth</translation>
    </message>
    <message>
        <source>den Fräserdurchmesser</source>
        <translation>the cutter diameter</translation>
    </message>
    <message>
        <source>Die Steuerung ist beschäftigt; bitte warten.</source>
        <translation>The controller is busy; please wait.</translation>
    </message>
    <message>
        <source>Ecke antasten: Platte %1 × %2 × %3 mm, Fräser Ø %4 mm</source>
        <translation>Probing a corner: plate %1 × %2 × %3 mm, cutter Ø %4 mm</translation>
    </message>
    <message>
        <source>Werkzeuglänge messen am Längentaster %1</source>
        <translation>Measuring the tool length at the tool setter %1</translation>
    </message>
    <message>
        <source>Referenz des Werkzeugs messen am Längentaster %1</source>
        <translation>Measuring the reference tool at the tool setter %1</translation>
    </message>
    <message>
        <source>Zurück an die Stelle vor dem Werkzeugwechsel: Maschinen-X %1 Y %2, dann Z</source>
        <translation>Back to where the machine stood before the tool change: machine X %1 Y %2, then Z</translation>
    </message>
    <message>
        <source>Ungültige Plattendicke &quot;%1&quot;: erlaubt sind 0 bis 100 mm</source>
        <translation>Invalid plate thickness &quot;%1&quot;: 0 to 100 mm are allowed</translation>
    </message>
    <message>
        <source>Antasten Z, Plattendicke %1 mm</source>
        <translation>Probing Z, plate thickness %1 mm</translation>
    </message>
    <message>
        <source>Rückfahrt nach dem Werkzeugwechsel fehlgeschlagen, der Auftrag bleibt angehalten: </source>
        <translation>The return after the tool change failed, the job stays held: </translation>
    </message>
    <message>
        <source>Antasten fehlgeschlagen, kein Nullpunkt gesetzt: </source>
        <translation>Probing failed, no zero set: </translation>
    </message>
    <message>
        <source>Rückfahrt fehlgeschlagen</source>
        <translation>Return failed</translation>
    </message>
    <message>
        <source>Antasten fehlgeschlagen</source>
        <translation>Probing failed</translation>
    </message>
    <message>
        <source>Z-Nullpunkt gesetzt: Berührung bei Maschinen-Z %1, Plattendicke %2 mm</source>
        <translation>Z zero set: touch at machine Z %1, plate thickness %2 mm</translation>
    </message>
    <message>
        <source>Nullpunkt an der Ecke gesetzt: Berührungen Z %1 (Oberseite), X %2, Y %3; Nullpunkt bei Maschinen-X %4 Y %5 Z %6</source>
        <translation>Zero set at the corner: touches Z %1 (top), X %2, Y %3; zero at machine X %4 Y %5 Z %6</translation>
    </message>
    <message>
        <source>Referenz des Werkzeugs gemessen: Berührung bei Maschinen-Z %1</source>
        <translation>Reference tool measured: touch at machine Z %1</translation>
    </message>
    <message>
        <source>Werkzeuglänge gemessen: Berührung bei Maschinen-Z %1, %2 mm länger als das vorige Werkzeug; Z-Nullpunkt um %2 mm verschoben</source>
        <translation>Tool length measured: touch at machine Z %1, %2 mm longer than the previous tool; Z zero shifted by %2 mm</translation>
    </message>
    <message>
        <source>Zurück an der Stelle vor dem Werkzeugwechsel</source>
        <translation>Back where the machine stood before the tool change</translation>
    </message>
    <message>
        <source>Zeit %1 | %2 Zeilen/s</source>
        <translation>Time %1 | %2 lines/s</translation>
    </message>
    <message>
        <source> | Rest %1</source>
        <translation> | left %1</translation>
    </message>
    <message>
        <source>Dauer ca. %1</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>Ungültiger Port %1: erlaubt sind 0 bis 65535</source>
        <translation>Invalid port %1: 0 to 65535 are allowed</translation>
    </message>
    <message>
        <source>Verbindung zu FluidNC fehlgeschlagen: </source>
        <translation>Link to FluidNC failed: </translation>
    </message>
    <message>
        <source>Verbindung zu FluidNC verloren: </source>
        <translation>Link to FluidNC lost: </translation>
    </message>
    <message>
        <source>Steuerung im Alarm: Maschine gesperrt (Home oder Unlock)</source>
        <translation>Controller in alarm: machine locked (Home or Unlock)</translation>
    </message>
    <message>
        <source>Steuerung nicht erkannt (keine Antwort auf $I), Zeilenende CR LF</source>
        <translation>Controller not recognised (no answer to $I), line end CR LF</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Werkzeug</source>
        <translation>the tool</translation>
    </message>
    <message>
        <source>Werkzeug T</source>
        <translation>tool T</translation>
    </message>
    <message>
        <source>Werkzeugwechsel in Zeile %1: %2 einsetzen, dann &quot;Resume&quot;</source>
        <translation>Tool change at line %1: put in %2, then &quot;Resume&quot;</translation>
    </message>
    <message>
        <source>Die Datei sieht nicht wie ein G-Code-Programm aus (%1).
Trotzdem laden?</source>
        <translation>The file does not look like a G-code program (%1).
Load it all the same?</translation>
    </message>
    <message>
        <source>Ein Programm läuft gerade; bitte erst beenden.</source>
        <translation>A program is running; please end it first.</translation>
    </message>
    <message>
        <source>Programm aus MavlekCAM geladen: </source>
        <translation>Program loaded from MavlekCAM: </translation>
    </message>
    <message>
        <source>Erzeuge Vorschau...</source>
        <translation>Building the preview...</translation>
    </message>
    <message>
        <source>%1 saubere Zeilen geladen</source>
        <translation>%1 clean lines loaded</translation>
    </message>
    <message>
        <source>Dazu muss ein Programm geladen und die Steuerung verbunden sein.</source>
        <translation>This needs a loaded program and a connected controller.</translation>
    </message>
    <message>
        <source>Bitte zuerst die Startzeile in der Programmliste wählen.</source>
        <translation>Please pick the start line in the program list first.</translation>
    </message>
    <message>
        <source>Ab Zeile %1 starten?</source>
        <translation>Start from line %1?</translation>
    </message>
    <message>
        <source>

Vorher wird gesendet:
</source>
        <translation>

Sent before it:
</translation>
    </message>
    <message>
        <source>
Bitte beachten:
</source>
        <translation>
Please note:
</translation>
    </message>
    <message>
        <source>Start ab Zeile %1 nach %2 Zeilen Vorspann</source>
        <translation>Start from line %1 after %2 lines of preamble</translation>
    </message>
    <message>
        <source>STOP: Soft-Reset gesendet</source>
        <translation>STOP: soft reset sent</translation>
    </message>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Mavlek CNC V1.0

A G-code sender and machine panel compatible with FluidNC.
It drives controllers running the FluidNC firmware, which is developed by its own authors.

Free software, provided without any warranty; see the licence that comes with the program.

Settings and tool libraries are kept in:
</source>
        <translation>Mavlek CNC V1.0

A G-code sender and machine panel compatible with FluidNC.
It drives controllers running the FluidNC firmware, which is developed by its own authors.

Free software, provided without any warranty; see the licence that comes with the program.

Settings and tool libraries are kept in:
</translation>
    </message>
    <message>
        <source>LAN OPEN</source>
        <translation>LAN OPEN</translation>
    </message>
    <message>
        <source>Verbindung getrennt</source>
        <translation>Link closed</translation>
    </message>
    <message>
        <source>LAN Close</source>
        <translation>LAN Close</translation>
    </message>
    <message>
        <source>Close %1</source>
        <translation>Close %1</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>%1 Open</source>
        <translation>%1 Open</translation>
    </message>
    <message>
        <source>%1 ERROR</source>
        <translation>%1 ERROR</translation>
    </message>
    <message>
        <source>Keine serielle Schnittstelle gewählt: die Liste neben dem Knopf öffnen und die Schnittstelle der Steuerung wählen.</source>
        <translation>No serial port chosen: open the list beside the button and choose the controller&apos;s port.</translation>
    </message>
    <message>
        <source>%1 Close</source>
        <translation>%1 Close</translation>
    </message>
    <message>
        <source>Close USB</source>
        <translation>Close USB</translation>
    </message>
    <message>
        <source>Close Lan</source>
        <translation>Close LAN</translation>
    </message>
    <message>
        <source>Keine Position des Längentasters: bitte &quot;X Y Z&quot; in Maschinenkoordinaten eintragen</source>
        <translation>No tool setter position: please enter &quot;X Y Z&quot; in machine coordinates</translation>
    </message>
    <message>
        <source>GCODE Files (*.nc *.ngc *.gcode *.tap *.cnc);;Text Files (*.txt);;Alle Dateien (*.*)</source>
        <translation>G-code files (*.nc *.ngc *.gcode *.tap *.cnc);;Text files (*.txt);;All files (*.*)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
    <message>
        <source>Textdateien (*.txt);;Alle Dateien (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Konsole gespeichert: %1</source>
        <translation>Console saved: %1</translation>
    </message>
</context>
<context>
    <name>TToolManager</name>
    <message>
        <source>End mill</source>
        <translation>End mill</translation>
    </message>
    <message>
        <source>Ball nose mill</source>
        <translation>Ball nose mill</translation>
    </message>
    <message>
        <source>Engraving bit</source>
        <translation>Engraving bit</translation>
    </message>
    <message>
        <source>Chamfer mill</source>
        <translation>Chamfer mill</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Twist drill</source>
        <translation>Twist drill</translation>
    </message>
    <message>
        <source>Step drill</source>
        <translation>Step drill</translation>
    </message>
    <message>
        <source>Center drill</source>
        <translation>Center drill</translation>
    </message>
    <message>
        <source>Core drill</source>
        <translation>Core drill</translation>
    </message>
    <message>
        <source>HSS</source>
        <translation>HSS</translation>
    </message>
    <message>
        <source>Carbide (solid)</source>
        <translation>Carbide (solid)</translation>
    </message>
    <message>
        <source>Carbide (coated)</source>
        <translation>Carbide (coated)</translation>
    </message>
    <message>
        <source>Diamond (PCD)</source>
        <translation>Diamond (PCD)</translation>
    </message>
    <message>
        <source>Tool Manager - Drill Bits</source>
        <translation>Tool Manager - Drill Bits</translation>
    </message>
    <message>
        <source>Tool Manager - Milling Cutters</source>
        <translation>Tool Manager - Milling Cutters</translation>
    </message>
    <message>
        <source>New tool</source>
        <translation>New tool</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Diameter (mm)</source>
        <translation>Diameter (mm)</translation>
    </message>
    <message>
        <source>Number of flutes</source>
        <translation>Number of flutes</translation>
    </message>
    <message>
        <source>Material</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>Stepover (%)</source>
        <translation>Stepover (%)</translation>
    </message>
    <message>
        <source>Vorschub (mm/min)</source>
        <translation>Feed rate (mm/min)</translation>
    </message>
    <message>
        <source>Plunge rate (mm/min)</source>
        <translation>Plunge rate (mm/min)</translation>
    </message>
    <message>
        <source>Max. RPM</source>
        <translation>Max. RPM</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Please enter a name for the tool.</source>
        <translation>Please enter a name for the tool.</translation>
    </message>
    <message>
        <source>A tool name cannot contain &quot;]&quot;.</source>
        <translation>A tool name cannot contain &quot;]&quot;.</translation>
    </message>
    <message>
        <source>Really delete tool &quot;%1&quot;?</source>
        <translation>Really delete tool &quot;%1&quot;?</translation>
    </message>
</context>
<context>
    <name>TValueListEditor</name>
    <message>
        <source>Selection</source>
        <translation>Selection</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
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
    <message>
        <source>MavlekOpenGL3D: Device Context konnte nicht ermittelt werden.</source>
        <translation>MavlekOpenGL3D: The device context could not be obtained.</translation>
    </message>
    <message>
        <source>MavlekOpenGL3D: Kein passendes Pixelformat gefunden.</source>
        <translation>MavlekOpenGL3D: No suitable pixel format found.</translation>
    </message>
    <message>
        <source>MavlekOpenGL3D: Pixelformat konnte nicht gesetzt werden.</source>
        <translation>MavlekOpenGL3D: The pixel format could not be set.</translation>
    </message>
    <message>
        <source>MavlekOpenGL3D: Rendering Context konnte nicht erzeugt werden.</source>
        <translation>MavlekOpenGL3D: The rendering context could not be created.</translation>
    </message>
    <message>
        <source>MavlekOpenGL3D: Rendering Context konnte nicht aktiviert werden.</source>
        <translation>MavlekOpenGL3D: The rendering context could not be made current.</translation>
    </message>
</context>
</TS>
