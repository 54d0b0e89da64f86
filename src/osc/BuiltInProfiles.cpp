/*
 * Composes the starting profile file in memory, top to bottom, as one string. Three small lambdas
 * append to the shared text and end each line with CR LF, so the order of the calls is the order
 * of the file. First come the commented instructions with the one active setting, then a block of
 * lines for each row of a table. Writing the result to disk is left to the caller, and since that
 * happens when the file is missing, a change here does not reach a profile file that already
 * exists.
 */
#include "BuiltInProfiles.h"

juce::String defaultProfileText()
{
    juce::String text;
    // Writes a line the user sees as a comment. An empty text still gives "# ", where plain ({})
    // gives a truly blank line.
    const auto comment = [&] (const char* t) { text << "# " << t << "\r\n"; };
    // 77 dashes after "# " make a rule 79 characters wide.
    const auto separator = [&] { text << "# " << juce::String::repeatedString ("-", 77) << "\r\n"; };
    // Writes the line as it is, so whatever passes through here without its own "#" is live
    // content of the file.
    const auto plain = [&] (const juce::String& t) { text << t << "\r\n"; };

    comment ("This file may be edited to customise Vantorel. If your attempts to do so");
    comment ("go really wrong, just delete it and it will regenerate.");
    comment ("");
    comment ("Send a feature or bug request to support@vantorel.example.org if you can't do what");
    comment ("you expect to, or if you have a new app you'd like Vantorel users to have");
    comment ("in their default profile list.");
    comment ("");
    plain ({});
    separator();
    comment ("rx=[port number] goes here to tell Vantorel which port to open for");
    comment ("incoming data, where it can listen for /zero messages to reset the alignment");
    comment ("remotely. You can delete or comment out this line if you don't intend to use");
    comment ("that feature.");
    comment ("");
    // Live, unlike the raw and force examples below: a newly written file has remote commands on
    // this port switched on.
    plain ("rx=9010");
    plain ({});
    separator();
    comment ("raw=[ip and port] will send raw sensor data via OSC to a nominated port.");
    comment ("The namespace is /raw/near/acc, /raw/near/gyro, /raw/mid/acc, /raw/mid/mag,");
    comment ("/raw/far/acc, and /raw/far/gyro with the serial number and then x,y,z floats.");
    comment ("Units are g (accelerometer), degrees/sec (gyroscope), and gauss (magnetometer).");
    comment ("Data is exactly as it comes from the sensors: there's no attempt to rotate it");
    comment ("to a common frame or apply calibration.");
    comment ("");
    // Carries its own "#" so that the user turns it on by deleting one character.
    plain ("#raw=local 9900");
    plain ({});
    separator();
    comment ("force [serial number] [IP and port] declarations, if you need them, go here.");
    comment ("");
    comment ("In a multi-head tracker setup, each new head tracker will be given the next");
    comment ("available port above the one that's in use. If the default port in a profile");
    comment ("is already taken, [port+1] will be used, then [port+2], etc.");
    comment ("");
    comment ("But, for fixed or fairly complicated installations, you might choose instead");
    comment ("to bind a head tracker to a specific port forever. So, affiliations placed");
    comment ("here will completely override the port settings in the profile.");
    comment ("");
    comment ("For example, you could uncomment the following:");
    // Goes through comment(), so it lands in the file as "# force ..." and binds nothing until the
    // user uncomments it.
    comment ("force 100.414 local 8001");
    comment ("");
    plain ({});
    separator();
    comment ("Profiles go here");
    comment ("See vantorel-profiles(5) (man 5 vantorel-profiles) for more info.");
    comment ("");

    // The note comes last and defaults to null, so a row may stop after its port.
    struct DefaultProfile { const char* name; const char* address; const char* parameters; int port; const char* note = nullptr; };
    // Rows are written in this order. Several share a port, which the instructions above allow
    // for, but each has a name of its own: the bridge keeps the selected profile by name when it
    // reloads, so a new row needs a unique one.
    static constexpr DefaultProfile defaults[] {
        { "Quaternion (composite)",         "/quaternion",                      "qw,qx,qy,qz",                  8000 },
        { "Yaw/Pitch/Roll (learnable)",     "/[yaw,pitch,roll]",                "yaw:0,pitch:0,roll:0",         8000 },
        { "a1Rotate",                       "/[yaw,pitch,roll]",                "-yaw,pitch,roll",              9001 },
        { "Ambi Head HD",                   "/[yaw,pitch,roll]",                "-yaw:0,pitch:0,-roll:0",       4040 },
        { "APL Virtuoso",                   "/Virtuoso/quat",                   "qw,qy,-qx,qz",                 8000 },
        { "Audio Brewers",                  "/[yaw,pitch,roll]",                "yaw:0,pitch:0,roll:0",         8585 },
        { "DaVinci Resolve",                "/ypr",                             "yaw,pitch,roll",               8000 },
        { "dearVR",                         "/ypr",                             "yaw,pitch,roll",               7001 },
        { "Dolby Atmos Renderer",           "/ypr",                             "yaw,pitch,roll",               8000 },
        { "EAR Production Suite (EBU)",     "/ypr",                             "-yaw,-pitch,roll",             8000 },
        { "Genelec Aural ID",               "/[euler_x,euler_y,euler_z]",       "-pitch__,yaw,-roll",           5005 },
        { "IEM Scene Rotator quaternion",   "/SceneRotator/[qw,qx,qy,qz]",      "qw,-qy,qx,-qz",                9000 },
        { "IEM Scene Rotator YPR",          "/SceneRotator/[yaw,pitch,roll]",   "yaw,pitch,-roll",              9000,
          "Set its rotation sequence to Yaw->Pitch->Roll; the quaternion one needs none." },
        { "Mach1 (M1-Monitor)",             "/orientation",                     "yaw,pitch,roll",               9898 },
        { "Mach1 (M1-VideoPlayer)",         "/orientation",                     "-yaw,pitch,roll:0",            9902 },
        { "Nuendo (HeadPose, 25Hz)",        "/head_pose",                       "0,0,0,0,-pitch,-yaw,-roll",    7000 },
        { "SPARTA",                         "/ypr",                             "-yaw,-pitch,roll",             9000 },
        { "SPAT Revolution",                "/room/1/ypr",                      "yaw,pitch,roll",               8000 },
        { "Spatial Audio Designer",         "/yaw",                             "yaw:0",                        7000 },
    };

    // Each row becomes a blank line, an optional note, then name, address, parameters and
    // destination. The last row gives its name, "/yaw", "yaw:0" and "local 7000".
    for (const auto& p : defaults)
    {
        plain ({});
        if (p.note != nullptr)
            comment (p.note);
        // Table texts turn into juce::String from const char*, which JUCE expects to be plain
        // ASCII; other characters would need CharPointer_UTF8.
        plain (p.name);
        plain (p.address);
        plain (p.parameters);
        // The port must become a juce::String first: adding an int to the literal would move its
        // pointer instead of joining text. "local" is the keyword parseHostAndPort() reads as
        // 127.0.0.1.
        plain ("local " + juce::String (p.port));
    }

    return text;
}
