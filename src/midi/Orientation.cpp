#include "Orientation.h"

#include <cmath>

namespace
{
    // For every row r: m[r][i] = m[r][i] cos a + m[r][j] sin a, m[r][j] = m[r][j] cos a - m[r][i] sin a.
    void rotateColumns (float* m, int i, int j, float angle) noexcept
    {
        const float c = std::cos (angle);
        const float s = std::sin (angle);

        for (int row = 0; row < 9; row += 3)
        {
            const float a = m[row + i];
            const float b = m[row + j];
            m[row + i] = a * c + b * s;
            m[row + j] = b * c - a * s;
        }
    }
}

Orientation Orientation::fromAngles (float yaw, float pitch, float roll) noexcept
{
    Orientation o;
    rotateColumns (o.m, 0, 1, yaw);
    rotateColumns (o.m, 1, 2, pitch);
    rotateColumns (o.m, 2, 0, roll);
    return o;
}

Orientation Orientation::fromQuaternion (float w, float x, float y, float z) noexcept
{
    Orientation o;
    float* m = o.m;
    m[0] = w * w + x * x - y * y - z * z;
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[3] = 2.0f * (x * y + w * z);
    m[4] = w * w - x * x + y * y - z * z;
    m[5] = 2.0f * (y * z - w * x);
    m[6] = 2.0f * (x * z - w * y);
    m[7] = 2.0f * (y * z + w * x);
    m[8] = w * w - x * x - y * y + z * z;
    return o;
}

void OrientationBuffer::publish (const Orientation& sample) noexcept
{
    slots[writeSlot] = sample;
    // Release: the sample's floats are visible to whoever acquires the slot index.
    const auto previous = handOver.exchange (static_cast<std::uint8_t> (writeSlot | freshBit), std::memory_order_acq_rel);
    writeSlot = previous & 3;
}

bool OrientationBuffer::take() noexcept
{
    if ((handOver.load (std::memory_order_relaxed) & freshBit) == 0)
        return false;

    const auto previous = handOver.exchange (readSlot, std::memory_order_acq_rel);
    readSlot = previous & 3;
    return true;
}
