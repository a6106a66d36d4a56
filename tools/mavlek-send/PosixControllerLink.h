#pragma once

#include <string>
#include <string_view>

#include "controller/ControllerLink.h"

// The controller's line session over a plain blocking TCP socket, for the command-line sender.
// Writes are whole or fail; reading is left to the caller through Descriptor().
class TPosixControllerLink : public IControllerLink
{
  public:
    TPosixControllerLink() = default;
    ~TPosixControllerLink() override;
    TPosixControllerLink(const TPosixControllerLink&) = delete;
    TPosixControllerLink& operator=(const TPosixControllerLink&) = delete;

    // Throws std::runtime_error with the reason when the connection cannot be made.
    void Connect(const std::string& host, const std::string& port);
    void Close();

    bool Connected() const override { return FSocket >= 0; }
    bool WriteLine(std::string_view text) override;
    bool WriteRaw(std::string_view bytes) override;

    int Descriptor() const { return FSocket; }

  private:
    bool WriteAll(std::string_view bytes);

    int FSocket = -1;
    std::string FOut;
};
