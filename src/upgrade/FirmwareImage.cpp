/*
 * Ties the byte arrays embedded by the build to the two image records. The records only point at
 * the arrays and copy nothing.
 */
#include "FirmwareImage.h"

// Written by the build from resources/firmware (see cmake/VantorelEmbed.cmake).
namespace EmbeddedFirmware
{
    extern const unsigned char bootloaderHeader[], bootloaderPayload[], firmwareHeader[], firmwarePayload[];
    extern const int bootloaderHeaderSize, bootloaderPayloadSize, firmwareHeaderSize, firmwarePayloadSize;
}

using namespace EmbeddedFirmware;

// The header's length is kept in one byte, so the header text may have at most 255 bytes: 256
// would be stored as 0.
const FirmwareImage bootloaderImage { "1.18 (2023-03-20)", 1,
                                      (std::uint8_t) bootloaderHeaderSize, reinterpret_cast<const char*> (bootloaderHeader),
                                      bootloaderPayloadSize, bootloaderPayload };

const FirmwareImage firmwareImage { "0.72 (2024-09-09)", 1,
                                    (std::uint8_t) firmwareHeaderSize, reinterpret_cast<const char*> (firmwareHeader),
                                    firmwarePayloadSize, firmwarePayload };
