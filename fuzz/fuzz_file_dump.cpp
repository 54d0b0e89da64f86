// Any stream of File Dump messages (split at F7) fed to one receiver: no crash, no access outside
// a message or the receiver's buffers, and its fields stay within their bounds.
#include "midi/FileDump.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FileDumpReceiver receiver;
    std::size_t start = 0;

    for (std::size_t i = 0; i <= size; ++i)
    {
        if (i < size && data[i] != 0xf7)
            continue;

        if (receiver.handle (data + start, i - start))
        {
            if (receiver.dataLength < 0 || receiver.dataLength > FileDump::maxPacketBytes
                || receiver.nameLength < 0 || receiver.nameLength > 8 || receiver.expectedPacket > 0x7f)
                __builtin_trap();
        }

        if (i < size && data[i] == 0xf7 && i + 1 < size && data[i + 1] == 0xf7)
            receiver.reset();

        start = i + 1;
    }

    return 0;
}
