#pragma once

#include <atomic>
#include <cstdint>

// Euler angles in radians, as the tracker turns them: Rz(yaw) Rx(pitch) Ry(roll).
struct EulerAngles
{
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
};

struct Quaternion
{
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

// One orientation sample: a 3x3 rotation matrix, row-major (m00, m01, m02, m10, ...).
struct Orientation
{
    float m[9] { 1.0f, 0.0f, 0.0f,
                 0.0f, 1.0f, 0.0f,
                 0.0f, 0.0f, 1.0f };

    // Rz(yaw) * Rx(pitch) * Ry(roll), angles in radians. Not normalised.
    static Orientation fromAngles (float yaw, float pitch, float roll) noexcept;

    // The standard matrix of the quaternion (w, x, y, z). Not normalised.
    static Orientation fromQuaternion (float w, float x, float y, float z) noexcept;

    // The angles that make this matrix by fromAngles: pitch from -pi/2 to pi/2, yaw and roll
    // from -pi to pi. Looking straight up or down, yaw and roll turn about one axis: all of the
    // turn is then yaw.
    EulerAngles toAngles() const noexcept;

    // The unit quaternion of this rotation, with w >= 0 (q and -q are the same rotation).
    Quaternion toQuaternion() const noexcept;

    float operator[] (int i) const noexcept    { return m[i]; }
};

// One sample as the tracker sent it: a matrix, Euler angles or a quaternion. The matrix of
// angles costs six sines and cosines, so it is made by whoever reads the sample (a drawing, at
// its frame rate), not for every sample the decoder hands over.
struct OrientationSample
{
    enum class Form : std::uint8_t { matrix, angles, quaternion };

    Form form = Form::matrix;
    float v[9] { 1.0f, 0.0f, 0.0f,
                 0.0f, 1.0f, 0.0f,
                 0.0f, 0.0f, 1.0f };       // the matrix, or yaw-pitch-roll, or w-x-y-z first

    Orientation toOrientation() const noexcept;
};

// Hands orientation samples from the thread that decodes them to the thread that draws them.
// Exactly one thread publishes and exactly one thread reads; neither ever waits for the other.
//
// Three slots: the writer owns one, the reader owns one, and the third is the hand-over slot.
// Publishing swaps the writer's slot with the hand-over slot; taking swaps the reader's slot
// with it. A slot is never written while the reader holds it, so however often the writer
// publishes during one read, the reader never sees a torn sample.
class OrientationBuffer
{
public:
    OrientationBuffer() noexcept = default;
    OrientationBuffer (const OrientationBuffer&) = delete;
    OrientationBuffer& operator= (const OrientationBuffer&) = delete;

    // Writer thread. Angles and quaternions are turned into a matrix by take().
    void publish (const Orientation& sample) noexcept;
    void publishAngles (float yaw, float pitch, float roll) noexcept;
    void publishQuaternion (float w, float x, float y, float z) noexcept;

    // Reader thread: makes the newest published sample current. Returns true when there was
    // one that had not been taken yet (and clears that fresh state).
    bool take() noexcept;

    // Reader thread: the sample made current by the last take() (the identity before any).
    const Orientation& current() const noexcept     { return readMatrix; }

    // Any thread: whether a sample has been published that the reader has not taken yet.
    bool isFresh() const noexcept                   { return (handOver.load (std::memory_order_relaxed) & freshBit) != 0; }

private:
    static constexpr std::uint8_t freshBit = 4;

    // Writer thread: fills the writer's slot (form and the first `count` values) and hands it over.
    template <int count>
    void publishValues (OrientationSample::Form form, const float* values) noexcept;

    OrientationSample slots[3];
    Orientation readMatrix;                     // touched by the reader only
    std::uint8_t writeSlot = 1;                 // touched by the writer only
    std::uint8_t readSlot = 0;                  // touched by the reader only
    std::atomic<std::uint8_t> handOver { 2 };   // index of the hand-over slot, plus freshBit
};
