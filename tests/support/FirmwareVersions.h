#pragma once

// Version texts of trackers as the upgrade tests meet them, against the carried images.
namespace test
{
    inline constexpr const char* currentBootloader = "1.18 (2023-03-20)";
    inline constexpr const char* currentFirmware = "0.72 (2024-09-09)";
    inline constexpr const char* optionalBootloader = "1.15 (2022-06-01)";     // between the minimum and the image
    inline constexpr const char* optionalFirmware = "0.60 (2022-05-01)";
    inline constexpr const char* mandatoryBootloader = "1.10 (2020-12-01)";    // below the minimum
    inline constexpr const char* mandatoryFirmware = "0.50 (2020-11-30)";
}
