// Handlers of the controller link: "Open LAN" / "Close LAN", the receive loop and the
// line protocol.
#include "app/Unit1.h"

#include "controls/PanelButton.h"

void TForm1::ConnectLinkControls() {}

void TForm1::Connect_TCPClick() {}

void TForm1::CloseLinks() {}
