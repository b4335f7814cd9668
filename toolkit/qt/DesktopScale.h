// The desktop's scale on X11, as Qt itself would take it from the user's settings. The program keeps
// Qt at one device pixel per pixel (Startup.h) and scales its window by the whole factor nearest this.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace toolkit::qt {

struct DesktopSettings {
    // The user's environment as it was before the backend changed it for Qt.
    std::map<std::string, std::string> environment;
    std::optional<double> xftDpi; // Xft.dpi of the server's resources, when set
    std::string screenName;       // the screen the window starts on, and its place in Qt's list
    int screenIndex = 0;
    double physicalDpi = 0; // from the screen's size in millimetres; 0 when unknown
};

// QT_SCALE_FACTOR times the screen's own factor: its entry in QT_SCREEN_SCALE_FACTORS (by name, or by
// place in a list without names), else, unless QT_ENABLE_HIGHDPI_SCALING is 0, its logical DPI over
// 96 (QT_FONT_DPI, else Xft.dpi, else 96; the physical DPI with QT_USE_PHYSICAL_DPI), rounded as
// QT_SCALE_FACTOR_ROUNDING_POLICY says (not at all unless it says).
double DesktopScale(const DesktopSettings& settings);

// Xft.dpi in the text of the server's RESOURCE_MANAGER property.
std::optional<double> XftDpi(const std::string& resources);

} // namespace toolkit::qt
