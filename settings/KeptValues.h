// The values the backends keep (toolkit/KeptValues.h), in the settings' own key beside the settings.
#pragma once

#include "toolkit/KeptValues.h"

class SettingsKeptValues final : public toolkit::KeptValues {
public:
    std::string Kept(const std::string& name) override;
    void Keep(const std::string& name, const std::string& value) override;
};
