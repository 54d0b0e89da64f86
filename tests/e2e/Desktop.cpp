/*
 * Works an X display from outside the program under test. Desktop asks the X server about windows,
 * pixels and the tray over its own connection, while clicks are built as xdotool command lines by
 * clickCommand and run by shell. Process spawns a program with its environment pointed into the
 * test's home folder and its output sent to a file there, which a test reads back as text. Waiting
 * is done by polling with test::eventually, so a window or process that is gone has to show up as
 * an ordinary zero, false or empty result.
 */
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX has the program declare this itself; the Process constructor reads the inherited
// environment through it.
extern char** environ;

struct Desktop::Connection
{
    // Stays null if no display could be opened in the time the constructor allows; the window
    // queries need it open.
    Display* display = nullptr;
    // Grows as iconifyRequested empties the event queue, since an event can be taken from the
    // queue only once.
    std::vector<WindowId> iconifyRequests;
};

namespace
{
    // Tests must survive a window vanishing between two calls.
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }
}

Desktop::Desktop() : connection (new Connection)
{
    // The handler is process-wide. Xlib's default one ends the process on a protocol error, such
    // as a query about a window just destroyed; with this one the failing call merely returns
    // zero.
    XSetErrorHandler (ignoreErrors);

    // A virtual display started without -noreset resets when its last client leaves, as it does
    // between two tests, and refuses connections for a moment meanwhile.
    test::eventually ([this] { return (connection->display = XOpenDisplay (nullptr)) != nullptr; }, std::chrono::seconds (5));

    // JUCE only uses the window manager's atoms when they already exist, as they do on any
    // desktop; on a bare virtual display nobody has made them yet.
    if (auto* d = connection->display)
        for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (d, atom, False);
}

Desktop::~Desktop()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);

    delete connection;
}

// Searches the whole window tree depth first, since a docked icon is no longer a child of the
// root. The first match wins, and 0 means none. A window that vanishes during the walk fails both
// queries and is passed over.
Desktop::WindowId Desktop::findWindow (const std::string& name)
{
    auto* d = connection->display;
    std::vector<Window> pending { DefaultRootWindow (d) };

    while (! pending.empty())
    {
        const Window w = pending.back();
        pending.pop_back();

        // JUCE names its windows in UTF-8, which XFetchName does not read.
        XTextProperty text {};
        if (XGetWMName (d, w, &text) != 0 && text.value != nullptr)
        {
            // Format 8 means the property is a string of bytes, so nitems is its length; the whole
            // name has to match, byte for byte.
            const bool match = text.format == 8
                               && name == std::string (reinterpret_cast<const char*> (text.value), text.nitems);
            XFree (text.value);
            if (match)
                return w;
        }

        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            pending.insert (pending.end(), children, children + count);
            XFree (children);
        }
    }

    return 0;
}

bool Desktop::isViewable (WindowId w)
{
    // IsViewable needs the window and its ancestors to be mapped, so a mapped window in a hidden
    // parent does not count.
    XWindowAttributes a {};
    return XGetWindowAttributes (connection->display, w, &a) != 0 && a.map_state == IsViewable;
}

bool Desktop::isShown (const std::string& name)
{
    const auto w = findWindow (name);
    return w != 0 && isViewable (w);
}

Desktop::WindowId Desktop::parentOf (WindowId w)
{
    // The zeros are the answer for a window that is gone. The list of children is not wanted here,
    // but Xlib allocates it anyway and it has to be freed.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (connection->display, w, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree (children);
    return parent;
}

Desktop::WindowId Desktop::root()
{
    return DefaultRootWindow (connection->display);
}

juce::Rectangle<int> Desktop::screenBounds (WindowId w)
{
    auto* d = connection->display;
    XWindowAttributes a {};
    if (XGetWindowAttributes (d, w, &a) == 0)
        return {};

    // The attributes give a position relative to the parent, which is wrong on screen for a
    // reparented window such as a docked icon. Translating the window's own origin to the root
    // gives the coordinates that clicks need.
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

Desktop::WindowId Desktop::waitForWindow (const std::string& name, int width)
{
    WindowId window = 0;
    // The variable is set before the other conditions are tested, so after a timeout the result is
    // whatever the last look found: 0, or a window that is not viewable or has another width.
    test::eventually ([&] {
        window = findWindow (name);
        return window != 0 && isViewable (window) && screenBounds (window).getWidth() == width;
    });
    return window;
}

std::vector<Desktop::WindowId> Desktop::viewableTopLevelWindows()
{
    auto* d = connection->display;
    std::vector<WindowId> result;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;

    // Only direct children of the root are listed, from the bottom of the stacking order to the
    // top.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        for (unsigned int i = 0; i < count; ++i)
            if (isViewable (children[i]))
                result.push_back (children[i]);

        XFree (children);
    }

    return result;
}

void Desktop::requestClose (WindowId w)
{
    auto* d = connection->display;
    // This is the message a window manager sends for the close button. It only asks: the program
    // decides whether to hide, minimise or quit.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, w, False, NoEventMask, &e);
    // Nothing here waits for a reply, so without the flush the message could stay in Xlib's buffer
    // while the test waits for its effect.
    XFlush (d);
}

juce::Image Desktop::capture (WindowId w)
{
    auto* d = connection->display;
    XWindowAttributes a {};
    // XGetImage fails on a window that is not viewable. The null check below is still needed,
    // because the window can go between the two calls.
    if (XGetWindowAttributes (d, w, &a) == 0 || a.map_state != IsViewable)
        return {};

    XImage* x = XGetImage (d, w, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, a.width, a.height, false);
    for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px)
        {
            // Takes the pixel as eight bits each of red, green and blue, red highest: 0x336699
            // gives 0x33, 0x66 and 0x99.
            const auto p = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff),
                                                    (juce::uint8) ((p >> 8) & 0xff),
                                                    (juce::uint8) (p & 0xff)));
        }

    XDestroyImage (x);
    return image;
}

bool Desktop::trayHostPresent()
{
    auto* d = connection->display;
    // A tray host owns the selection named after its screen, "_NET_SYSTEM_TRAY_S0" for screen 0;
    // no owner means no tray.
    const auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string (DefaultScreen (d));
    return XGetSelectionOwner (d, XInternAtom (d, selection.c_str(), False)) != 0;
}

void Desktop::watchWindowManagerRequests()
{
    auto* d = connection->display;
    // Requests to a window manager are sent to the root window, and this mask lets an ordinary
    // client see them. Call it before the action to be observed: earlier events are not delivered,
    // and the sync makes sure the server has taken up the mask on return.
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    XSync (d, False);
}

bool Desktop::iconifyRequested (WindowId w)
{
    auto* d = connection->display;
    const Atom changeState = XInternAtom (d, "WM_CHANGE_STATE", False);

    // Drains the queue without blocking. Requests from other windows are stored too, so a later
    // question about one of them is still answered; unrelated events are dropped.
    while (XPending (d) > 0)
    {
        XEvent e;
        XNextEvent (d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == changeState && e.xclient.data.l[0] == IconicState)
            connection->iconifyRequests.push_back (e.xclient.window);
    }

    for (auto r : connection->iconifyRequests)
        if (r == w)
            return true;

    return false;
}

//==============================================================================
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // The area's top left pixel stands for the background, so nothing may be drawn in that corner.
    const auto background = image.getPixelAt (area.getX(), area.getY());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int difference = std::abs (c.getRed() - background.getRed())
                                 + std::abs (c.getGreen() - background.getGreen())
                                 + std::abs (c.getBlue() - background.getBlue());
            // The three channel differences are summed: on a background of (20, 20, 20), a pixel
            // of (50, 50, 50) differs by 90 and is not counted, while (51, 50, 50) differs by 91
            // and is.
            count += difference > 90 ? 1 : 0;
        }

    return count;
}

int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    // Unlike in drawnPixels there is no threshold: the slightest change of colour counts.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

std::vector<std::string> trayHostCommandLine()
{
    return { "trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "64",
             "--heighttype", "pixel", "--height", "24" };
}

Desktop::WindowId Desktop::waitForNewWindow (const std::vector<WindowId>& before)
{
    // The caller must take the `before` list ahead of the click that opens the window. Windows up
    // to 20 pixels high are ignored, and if several are new the topmost is kept, as it comes last
    // in the list. The result is 0 if none appears in time.
    WindowId found = 0;
    test::eventually ([&] {
        for (auto w : viewableTopLevelWindows())
            if (std::find (before.begin(), before.end(), w) == before.end() && screenBounds (w).getHeight() > 20)
                found = w;
        return found != 0;
    }, std::chrono::seconds (5));
    return found;
}

std::string clickCommand (juce::Point<int> p, int button, int repeat)
{
    const auto b = std::to_string (button);
    // A single click is held for 0.15 seconds, while repeated ones come 80 ms apart to pass as a
    // double-click. Button 1 twice at (10, 20) gives "xdotool mousemove 10 20 sleep 0.3 click
    // --repeat 2 --delay 80 1".
    return "xdotool mousemove " + std::to_string (p.x) + " " + std::to_string (p.y) + " sleep 0.3 "
         + (repeat == 1 ? "mousedown " + b + " sleep 0.15 mouseup " + b
                        : "click --repeat " + std::to_string (repeat) + " --delay 80 " + b);
}

int shell (const std::string& command)
{
    // Blocks until the command ends. The value is a wait status, not an exit code, so it is
    // decoded; a command that a signal ended, or that could not be started, gives -1.
    const int status = std::system (command.c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

//==============================================================================
Process::Process (const std::vector<std::string>& commandLine, const juce::File& home, Options options)
    : outputFile (home.getChildFile (options.outputName.empty() ? juce::File (commandLine.front()).getFileName() + ".out"
                                                                : juce::String (options.outputName)))
{
    // The program's files, its single-instance lock and its session bus are the test's own.
    const auto runtime = home.getChildFile ("run");
    ::mkdir (runtime.getFullPathName().toRawUTF8(), 0700);

    std::vector<std::string> own {
        "HOME=" + home.getFullPathName().toStdString(),
        "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
        "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().toStdString(),
        "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName().toStdString(),
        "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + busSocket (home).getFullPathName().toStdString(),
    };
    // An entry of the test's own replaces the default of the same name.
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=') + 1); };
    // nameOf keeps the equals sign, so "HOME=/a" is compared as "HOME=" and cannot match a longer
    // name that merely begins with HOME.
    for (const auto& entry : options.environment)
        own.erase (std::remove_if (own.begin(), own.end(), [&] (const std::string& o) { return nameOf (o) == nameOf (entry); }), own.end());
    own.insert (own.end(), options.environment.begin(), options.environment.end());

    const auto isOwn = [&own, &nameOf] (const std::string& entry)
    {
        const auto name = nameOf (entry);
        return std::any_of (own.begin(), own.end(), [&name] (const std::string& o) { return o.rfind (name, 0) == 0; });
    };

    // Unset names are given without the equals sign and only filter what is inherited; entries in
    // `own` are added regardless.
    const auto isUnset = [&options] (const std::string& entry)
    {
        const auto name = entry.substr (0, entry.find ('='));
        return std::find (options.unset.begin(), options.unset.end(), name) != options.unset.end();
    };

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (const std::string entry (*e); ! isOwn (entry) && ! isUnset (entry))
            env.push_back (entry);
    env.insert (env.end(), own.begin(), own.end());

    // These pointers lead into the strings of `env`, which must not change until the spawn is
    // done. The closing null marks the end of the array.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto out = outputFile.getFullPathName().toStdString();
    // Truncating means a program restarted in the same home begins with empty output, so lines
    // from its earlier run cannot satisfy a test. Standard error is then a duplicate of the same
    // descriptor and shares its file position, so the two streams do not overwrite each other.
    posix_spawn_file_actions_addopen (&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    // The session is made before the files are opened: a terminal opened then by the session's
    // leader, which has none yet, becomes its controlling terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    if (options.ownSession || ! options.terminal.empty())
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
    if (! options.terminal.empty())
        posix_spawn_file_actions_addopen (&actions, 0, options.terminal.c_str(), O_RDWR, 0);

    // The argument array wants writable strings, hence the copy.
    auto args = commandLine;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // A name without a slash is looked up on the PATH. After a failure, pid is -1 and isRunning
    // answers false.
    if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

Process::~Process()
{
    // SIGKILL gives the program no chance to save or tidy up. The wait then collects the child, so
    // that no zombie is left and its files can be deleted.
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        waitForExit (std::chrono::seconds (10));
    }
}

void Process::sendSignal (int signal)
{
    // Asking first matters: once the child has been collected its number may belong to another
    // process, and kill with -1 would address every process the user may signal.
    if (isRunning())
        ::kill (pid, signal);
}

bool Process::isRunning()
{
    if (pid <= 0 || exited)
        return false;

    // Collects the child if it has ended, without blocking. That works only once, so `exited`
    // remembers it and `status` keeps the result for waitForExit.
    if (::waitpid (pid, &status, WNOHANG) == pid)
        exited = true;

    return ! exited;
}

bool Process::waitForExit (std::chrono::milliseconds timeout, int* exitStatus)
{
    const bool ended = test::eventually ([this] { return ! isRunning(); }, timeout);

    // After a timeout exitStatus is left as the caller set it; a program ended by a signal reports
    // -1.
    if (ended && exitStatus != nullptr)
        *exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

    return ended;
}

juce::String Process::output() const
{
    // Read afresh at each call, so it holds what the program has written so far; text still in the
    // program's own buffer is not there yet.
    return outputFile.loadFileAsString();
}
