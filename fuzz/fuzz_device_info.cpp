// A device info text arriving in packets of any size: append, completion, parsing and lookups.
// The first two bytes are the announced length; the rest is cut into packets at each F7.
#include "midi/DeviceInfo.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const int announced = data[0] | (data[1] << 8);
    DeviceInfo info;
    std::size_t start = 2;

    for (std::size_t i = 2; i <= size; ++i)
    {
        if (i < size && data[i] != 0xf7)
            continue;

        info.append (data + start, (int) (i - start));
        start = i + 1;

        if (info.length > DeviceInfo::capacity)
            __builtin_trap();

        if (info.isComplete (announced))
        {
            info.parse();
            for (char prefix : { '=', '/', '#', 'b', 'm', ' ', '~' })
                info.valueFor (prefix);

            for (const auto& line : info.lines)
            {
                const char known = DeviceInfo::prefixForKey (line.key);
                if (line.key.length() + line.value.length() > DeviceInfo::capacity || (known != 0 && line.prefix != known))
                    __builtin_trap();
            }

            info.reset();
        }
    }

    return 0;
}
