// Handlers of program loading, streaming, jogging and the manual commands.
#include "app/Unit1.h"

void TForm1::ConnectProgramControls() {}

void TForm1::HandleControllerAnswer(const QString&) {}

void TForm1::HandleControllerAlarm(const QString&) {}
