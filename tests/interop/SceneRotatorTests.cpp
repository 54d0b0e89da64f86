// The default Scene Rotator profiles against the real Scene Rotator (the IEM plug-in suite's
// standalone program): a tracker held in known poses streams through the bridge, the rotator
// reports the rotation it then applies, and that must be the head's rotation undone.
//
// The rotator runs headless on a virtual display of its own, under a home folder of its own,
// without an audio device; its settings file opens its OSC port and points its replies at the
// test, which reads every parameter back with "/flushParams".
#include "link/LinkFixture.h"
#include "osc/TrackerOSCWiring.h"
#include "osc/OSCTestSupport.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "osc/BuiltInProfiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    using Matrix = std::array<std::array<double, 3>, 3>;

    Matrix multiply (const Matrix& a, const Matrix& b)
    {
        Matrix m {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    m[i][j] += a[i][k] * b[k][j];
        return m;
    }

    Matrix transpose (const Matrix& a)
    {
        Matrix m {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = a[j][i];
        return m;
    }

    Matrix rx (double a) { return {{ { 1, 0, 0 }, { 0, std::cos (a), -std::sin (a) }, { 0, std::sin (a), std::cos (a) } }}; }
    Matrix ry (double a) { return {{ { std::cos (a), 0, std::sin (a) }, { 0, 1, 0 }, { -std::sin (a), 0, std::cos (a) } }}; }
    Matrix rz (double a) { return {{ { std::cos (a), -std::sin (a), 0 }, { std::sin (a), std::cos (a), 0 }, { 0, 0, 1 } }}; }

    // The angle of the rotation that takes one to the other, in degrees.
    double degreesBetween (const Matrix& a, const Matrix& b)
    {
        const auto d = multiply (a, transpose (b));
        const double c = (d[0][0] + d[1][1] + d[2][2] - 1.0) / 2.0;
        return juce::radiansToDegrees (std::acos (juce::jlimit (-1.0, 1.0, c)));
    }

    struct Pose { double yaw, pitch, roll; };     // degrees, as the tracker reports them

    // What the scene must do for a head in this pose: the head's rotation undone. The tracker
    // turns Rz(yaw) Rx(pitch) Ry(roll) in its frame (x to the right, y to the front, z up); the
    // rotator works in x to the front, y to the left, z up.
    Matrix compensation (const Pose& p)
    {
        const Matrix head = multiply (multiply (rz (juce::degreesToRadians (p.yaw)), rx (juce::degreesToRadians (p.pitch))),
                                      ry (juce::degreesToRadians (p.roll)));
        const Matrix toRotator {{ { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } }};
        return multiply (multiply (toRotator, transpose (head)), transpose (toRotator));
    }

    // The rotation the Scene Rotator applies for its yaw, pitch and roll parameters (degrees):
    // sequence 0 ("Yaw->Pitch->Roll") turns about z, then y, then x, each about the fixed axes;
    // sequence 1 ("Roll->Pitch->Yaw") about x, then y, then z.
    Matrix rotatorRotation (double yaw, double pitch, double roll, int sequence)
    {
        const auto y = rz (juce::degreesToRadians (yaw));
        const auto p = ry (juce::degreesToRadians (pitch));
        const auto r = rx (juce::degreesToRadians (roll));
        return sequence == 0 ? multiply (multiply (r, p), y) : multiply (multiply (y, p), r);
    }

    // A head tracker that holds its head in the pose it is given: every orientation sample the
    // emulated tracker sends carries that pose instead, in the format it was asked for, or in the
    // one it is told to send whatever it was asked (as a replayed recording does).
    struct PosedTracker final : Emulator::EmulatedDevice
    {
        enum class Form { asked, angles, quaternion };

        explicit PosedTracker (Emulator::HeadTrackerInfo info) : device (std::move (info)) {}

        void powerOn() override                                                 { device.powerOn(); }
        void receive (const juce::MidiMessage& m, Emulator::Messages& out) override  { device.receive (m, out); }

        void advance (double seconds, Emulator::Messages& out) override
        {
            Emulator::Messages sent;
            device.advance (seconds, sent);

            for (auto& m : sent)
            {
                const auto* b = m.getRawData();
                const bool sample = m.getRawDataSize() > 6 && b[1] == 0x00 && b[2] == 0x21 && b[3] == 0x42
                                 && b[4] == TrackerProtocol::orientationClass;
                const bool quaternion = form == Form::asked ? b[5] == TrackerProtocol::quaternionFormat : form == Form::quaternion;
                out.push_back (sample ? posed (quaternion) : m);
            }
        }

        juce::MidiMessage posed (bool quaternion) const
        {
            const auto yaw = juce::degreesToRadians (pose.yaw) / 2, pitch = juce::degreesToRadians (pose.pitch) / 2,
                       roll = juce::degreesToRadians (pose.roll) / 2;

            std::vector<std::uint8_t> bytes { 0x00, 0x21, 0x42, TrackerProtocol::orientationClass };
            std::vector<double> values;
            if (quaternion)
            {
                // qz(yaw) qx(pitch) qy(roll), multiplied out.
                const double cy = std::cos (yaw), sy = std::sin (yaw), cp = std::cos (pitch), sp = std::sin (pitch),
                             cr = std::cos (roll), sr = std::sin (roll);
                bytes.push_back (TrackerProtocol::quaternionFormat);
                values = { cy * cp * cr - sy * sp * sr, cy * sp * cr - sy * cp * sr,
                           cy * cp * sr + sy * sp * cr, sy * cp * cr + cy * sp * sr };
            }
            else
            {
                bytes.push_back (TrackerProtocol::anglesFormat);
                values = { 2 * yaw, 2 * pitch, 2 * roll };
            }

            for (const auto v : values)
            {
                bytes.resize (bytes.size() + 2);
                TrackerProtocol::encodeS14 ((float) v, bytes.data() + bytes.size() - 2);
            }

            return juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size());
        }

        Emulator::HeadTrackerDevice device;
        Pose pose { 0, 0, 0 };
        Form form = Form::asked;
    };

    int freePort()
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    // The rotator's program, from its Debian package's file list.
    juce::File rotatorProgram()
    {
        juce::ChildProcess dpkg;
        if (! dpkg.start (juce::StringArray { "dpkg", "-L", "iem-plugin-suite-standalone" }))
            return {};

        juce::StringArray files;
        files.addLines (dpkg.readAllProcessOutput());
        for (const auto& f : files)
            if (f.endsWith ("/iem-plugin-scenerotator") && juce::File (f).existsAsFile())
                return juce::File (f);

        return {};
    }

    // The standalone restores the plug-in's state from "filterState" in its settings file: the
    // plug-in's XML behind JUCE's binary header (a magic number and the text's length), in
    // JUCE's own base-64 form.
    void writeRotatorSettings (const juce::File& home, int receiverPort, int senderPort)
    {
        juce::XmlElement state ("SceneRotator");
        auto* osc = state.createNewChildElement ("OSCConfig");
        osc->setAttribute ("ReceiverPort", receiverPort);
        osc->setAttribute ("SenderIP", "127.0.0.1");
        osc->setAttribute ("SenderPort", senderPort);

        juce::MemoryBlock binary;
        {
            juce::MemoryOutputStream out (binary, false);
            out.writeInt (0x21324356);
            out.writeInt (0);
            state.writeTo (out, juce::XmlElement::TextFormat().singleLine());
            out.writeByte (0);
        }
        static_cast<std::uint32_t*> (binary.getData())[1] = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) binary.getSize() - 9);

        juce::PropertiesFile settings (home.getChildFile (".config/IEMAudioPlugins/SceneRotator.settings"), {});
        settings.setValue ("filterState", binary.toBase64Encoding());
        settings.saveIfNeeded();
    }

    // The rotator on a virtual display of its own, with its own home and runtime folders, in a
    // process group of its own so that the display server goes with it.
    class Rotator
    {
    public:
        Rotator (const juce::File& program, const juce::File& home) : log (home.getChildFile ("rotator.log"))
        {
            const auto runtime = home.getChildFile ("run");
            runtime.createDirectory();
            ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

            std::vector<std::string> env;
            for (char** e = environ; *e != nullptr; ++e)
                if (! juce::String (*e).startsWith ("HOME=") && ! juce::String (*e).startsWith ("XDG_RUNTIME_DIR=")
                    && ! juce::String (*e).startsWith ("DISPLAY="))
                    env.push_back (*e);
            env.push_back ("HOME=" + home.getFullPathName().toStdString());
            env.push_back ("XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString());
            env.push_back ("JACK_NO_START_SERVER=1");       // no audio server started for it either

            std::vector<std::string> args { "xvfb-run", "--auto-servernum", "--server-args=-screen 0 800x600x24",
                                            program.getFullPathName().toStdString() };

            std::vector<char*> argv, envp;
            for (auto& a : args) argv.push_back (a.data());
            for (auto& e : env)  envp.push_back (e.data());
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup (&attributes, 0);

            if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
                pid = -1;

            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);
        }

        ~Rotator()
        {
            if (pid <= 0)
                return;

            // Politely first, so that xvfb-run takes its display server down and cleans up.
            ::kill (-pid, SIGTERM);
            const bool ended = test::pollUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }, 5000);
            ::kill (-pid, SIGKILL);
            if (! ended)
                ::waitpid (pid, nullptr, 0);
        }

        bool started() const            { return pid > 0; }
        juce::String output() const     { return log.loadFileAsString(); }

    private:
        pid_t pid = -1;
        juce::File log;
    };

    class SceneRotatorTest : public test::LinkTest
    {
    protected:
        void SetUp() override
        {
            program = rotatorProgram();
            ASSERT_TRUE (program.existsAsFile()) << "the Scene Rotator is not installed (scripts/setup installs iem-plugin-suite-standalone)";

            rotatorHome = home.getFile().getChildFile ("rotator");
            writeRotatorSettings (rotatorHome, rotatorPort, replies.port);

            // The default profiles, sent to the rotator's port; no listening port.
            const auto text = defaultProfileText().replace ("\r\nrx=9010\r\n", "\r\nrx=0\r\n")
                                                  .replace ("local 9000", "local " + juce::String (rotatorPort));
            profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();
            profileFileIn (AppSettings::getFolder()).replaceWithText (text);
        }

        void send (const test::Datagram& datagram)
        {
            toRotator.write ("127.0.0.1", rotatorPort, datagram.data(), (int) datagram.size());
        }

        // Asks the rotator for every parameter and reads them; false when no full answer came.
        bool readParameters()
        {
            send (test::OSCBytes().string ("/flushParams").string (",").bytes);

            // The sequence is the last parameter of the answer.
            for (;;)
            {
                const auto datagram = replies.receive (1000);
                if (! datagram)
                    return false;

                if (const auto m = test::parse (datagram->bytes); m && m->typeTags == "f")
                {
                    parameters[m->address] = m->arguments[0].floatValue;
                    if (m->address == "/SceneRotator/rotationSequence")
                        return true;
                }
            }
        }

        float parameter (const char* name)      { return parameters["/SceneRotator/" + juce::String (name)]; }

        juce::File program, rotatorHome;
        test::TempHome home;
        const int rotatorPort = freePort();
        test::UdpListener replies;
        juce::DatagramSocket toRotator;
        std::map<juce::String, float> parameters;
    };
}

TEST_F (SceneRotatorTest, TheDefaultProfilesUndoTheHeadsRotation)
{
    // The tracker and the bridge.
    auto posed = std::make_unique<PosedTracker> (Emulator::HeadTrackerInfo {});
    auto& tracker = *posed;
    emulated.devices.push_back (std::make_unique<Emulator::PluggedDevice> (emulated.ports, std::move (posed), "Head Tracker 1"));
    emulated.devices.back()->plug();

    Midi::TrackerConnection connection (scanner);
    TrackerOSCWiring link (connection, AppSettings::getFolder());
    auto& controller = link.getOSCControl();
    controller.initialise (2, "Disabled");
    ASSERT_TRUE (emulated.stepUntil (scanner, [&] { return connection.getNumTrackers() == 1; }));

    Rotator rotator (program, rotatorHome);
    ASSERT_TRUE (rotator.started()) << "xvfb-run could not be started";
    ASSERT_TRUE (test::pollUntil ([&] { return readParameters(); }, 60000))
        << "the rotator never answered on port " << rotatorPort << ":\n" << rotator.output();

    using Form = PosedTracker::Form;
    struct Case { const char* profile; int sequence; Form samples; };
    const Case cases[] = {
        { "IEM Scene Rotator quaternion", 0, Form::asked },
        { "IEM Scene Rotator quaternion", 1, Form::asked },
        { "IEM Scene Rotator YPR",        0, Form::asked },          // the sequence its comment names
        // Samples of the other form, as from a recording made with the other profile.
        { "IEM Scene Rotator YPR",        0, Form::quaternion },
        { "IEM Scene Rotator quaternion", 0, Form::angles },
    };

    const Pose poses[] = {
        { 0, 20, 0 },       // looking up
        { 30, 0, 0 },
        { 0, 0, 15 },
        { -40, 25, -10 },
        { 120, -30, 20 },
        { -75, -10, -35 },
    };

    for (const auto& c : cases)
    {
        send (test::OSCBytes().string ("/SceneRotator/rotationSequence").string (",f").float32 ((float) c.sequence).bytes);
        controller.selectProfile (controller.getChooserNames().indexOf (c.profile) - 1, false);
        ASSERT_EQ (controller.getSelectedName(), c.profile);
        tracker.form = c.samples;

        for (const auto& pose : poses)
        {
            SCOPED_TRACE (juce::String (c.profile) + ", sequence " + juce::String (c.sequence)
                          + (c.samples == Form::angles ? ", angle samples" : c.samples == Form::quaternion ? ", quaternion samples" : "")
                          + ", head at yaw "
                          + juce::String (pose.yaw) + " pitch " + juce::String (pose.pitch) + " roll " + juce::String (pose.roll));
            tracker.pose = pose;

            // Samples go on until the rotator shows this pose (it follows each message as it comes).
            double error = 180.0;
            test::pollUntil ([&] {
                emulated.advance (0.02);
                if (! readParameters() || (int) parameter ("rotationSequence") != c.sequence)
                    return false;

                error = degreesBetween (rotatorRotation (parameter ("yaw"), parameter ("pitch"), parameter ("roll"), c.sequence),
                                        compensation (pose));
                return error < 0.5;
            }, 10000);

            EXPECT_LT (error, 0.5) << "the rotator turned the scene " << error << " degrees away from the compensation, by yaw " << parameter ("yaw") << ", pitch " << parameter ("pitch")
                                   << ", roll " << parameter ("roll") << " in sequence " << parameter ("rotationSequence");
        }
    }
}
