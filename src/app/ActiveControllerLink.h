#pragma once

#include "controller/ControllerLink.h"

// The controller link the program runner talks through: the network link or the serial link,
// whichever the user opened last. The line end the runner chooses goes with every line.
class TActiveControllerLink : public IControllerLink
{
  public:
    explicit TActiveControllerLink(IControllerLink& link) : FLink(&link) {}

    void Use(IControllerLink& link) { FLink = &link; }

    bool Connected() const override { return FLink->Connected(); }
    bool WriteLine(std::string_view text) override
    {
        FLink->SetLineEnd(LineEnd());
        return FLink->WriteLine(text);
    }
    bool WriteRaw(std::string_view bytes) override { return FLink->WriteRaw(bytes); }

  private:
    IControllerLink* FLink;
};
