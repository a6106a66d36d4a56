// Handlers of the machine page's 3D view: view presets, trail, plate and preview.
#include "app/Unit1.h"

void TForm1::ConnectViewControls() {}

void TForm1::InitViewAtStartup() {}
