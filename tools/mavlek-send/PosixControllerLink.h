#pragma once

#include <string>
#include <string_view>

#include "controller/ControllerLink.h"

// The controller's line session over a plain blocking TCP socket or a serial port, for the
// command-line sender. Writes are whole or fail; reading is left to the caller through
// Descriptor().
class TPosixControllerLink : public IControllerLink
{
  public:
    TPosixControllerLink() = default;
    ~TPosixControllerLink() override;
    TPosixControllerLink(const TPosixControllerLink&) = delete;
    TPosixControllerLink& operator=(const TPosixControllerLink&) = delete;

    // Throws std::runtime_error with the reason when the connection cannot be made.
    void Connect(const std::string& host, const std::string& port);
    // Opens a serial port (raw, 8 data bits, no parity, one stop bit) at one of the usual rates
    // (BaudRateSupported). Throws std::runtime_error with a message that says whether the port
    // is missing, busy or not permitted and what to do.
    void OpenSerial(const std::string& device, int baud);
    static bool BaudRateSupported(int baud);
    bool Serial() const { return FSerial; }
    void Close();

    bool Connected() const override { return FSocket >= 0; }
    bool WriteLine(std::string_view text) override;
    bool WriteRaw(std::string_view bytes) override;

    int Descriptor() const { return FSocket; }

  private:
    bool WriteAll(std::string_view bytes);

    int FSocket = -1;
    bool FSerial = false;
    std::string FOut;
};
