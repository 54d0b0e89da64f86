#include "Orientation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

Orientation Orientation::fromAngles (float yaw, float pitch, float roll) noexcept
{
    // Rz(yaw) Rx(pitch) Ry(roll) multiplied out: one sine and cosine per angle, and no more
    // arithmetic than the nine elements need.
    const float cy = std::cos (yaw),   sy = std::sin (yaw);
    const float cp = std::cos (pitch), sp = std::sin (pitch);
    const float cr = std::cos (roll),  sr = std::sin (roll);

    Orientation o;
    float* m = o.m;
    m[0] = cy * cr - sy * sp * sr;
    m[1] = -sy * cp;
    m[2] = cy * sr + sy * sp * cr;
    m[3] = sy * cr + cy * sp * sr;
    m[4] = cy * cp;
    m[5] = sy * sr - cy * sp * cr;
    m[6] = -cp * sr;
    m[7] = sp;
    m[8] = cp * cr;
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

EulerAngles Orientation::toAngles() const noexcept
{
    // m21 = sin pitch, m01 = -sin yaw cos pitch, m11 = cos yaw cos pitch,
    // m20 = -cos pitch sin roll, m22 = cos pitch cos roll.
    EulerAngles a;
    a.pitch = std::asin (std::clamp ((double) m[7], -1.0, 1.0));

    // Where cos pitch is gone, so are yaw and roll from those four elements; with roll 0,
    // m00 = cos yaw and m10 = sin yaw.
    if (std::abs ((double) m[1]) + std::abs ((double) m[4]) < 1.0e-6 && std::abs ((double) m[6]) + std::abs ((double) m[8]) < 1.0e-6)
    {
        a.yaw = std::atan2 ((double) m[3], (double) m[0]);
        return a;
    }

    a.yaw = std::atan2 (-(double) m[1], (double) m[4]);
    a.roll = std::atan2 (-(double) m[6], (double) m[8]);
    return a;
}

Quaternion Orientation::toQuaternion() const noexcept
{
    // From the largest of w, x, y and z, so that no division is by a small number.
    const double trace = (double) m[0] + m[4] + m[8];
    Quaternion q;

    if (trace > 0.0)
    {
        const double s = 2.0 * std::sqrt (trace + 1.0);
        q = { 0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s };
    }
    else if (m[0] > m[4] && m[0] > m[8])
    {
        const double s = 2.0 * std::sqrt (1.0 + m[0] - m[4] - m[8]);
        q = { (m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s };
    }
    else if (m[4] > m[8])
    {
        const double s = 2.0 * std::sqrt (1.0 + m[4] - m[0] - m[8]);
        q = { (m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s };
    }
    else
    {
        const double s = 2.0 * std::sqrt (1.0 + m[8] - m[0] - m[4]);
        q = { (m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s };
    }

    if (q.w < 0.0)
        q = { -q.w, -q.x, -q.y, -q.z };
    return q;
}

Orientation OrientationSample::toOrientation() const noexcept
{
    switch (form)
    {
        case Form::angles:      return Orientation::fromAngles (v[0], v[1], v[2]);
        case Form::quaternion:  return Orientation::fromQuaternion (v[0], v[1], v[2], v[3]);
        case Form::matrix:      break;
    }

    Orientation o;
    std::copy (std::begin (v), std::end (v), o.m);
    return o;
}

template <int count>
[[gnu::hot]] void OrientationBuffer::publishValues (OrientationSample::Form form, const float* values) noexcept
{
    auto& slot = slots[writeSlot];
    slot.form = form;
    std::copy (values, values + count, slot.v);

    // Release: the sample's values are visible to whoever acquires the slot index.
    const auto previous = handOver.exchange (static_cast<std::uint8_t> (writeSlot | freshBit), std::memory_order_acq_rel);
    writeSlot = previous & 3;
}

[[gnu::hot]] void OrientationBuffer::publish (const Orientation& sample) noexcept
{
    publishValues<9> (OrientationSample::Form::matrix, sample.m);
}

[[gnu::hot]] void OrientationBuffer::publishAngles (float yaw, float pitch, float roll) noexcept
{
    const float values[] { yaw, pitch, roll };
    publishValues<3> (OrientationSample::Form::angles, values);
}

[[gnu::hot]] void OrientationBuffer::publishQuaternion (float w, float x, float y, float z) noexcept
{
    const float values[] { w, x, y, z };
    publishValues<4> (OrientationSample::Form::quaternion, values);
}

bool OrientationBuffer::take() noexcept
{
    if ((handOver.load (std::memory_order_relaxed) & freshBit) == 0)
        return false;

    const auto previous = handOver.exchange (readSlot, std::memory_order_acq_rel);
    readSlot = previous & 3;
    readMatrix = slots[readSlot].toOrientation();
    return true;
}
