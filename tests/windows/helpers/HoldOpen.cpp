// Holds a file open so that nobody else may write or delete it, as a program that is not ours may
// hold one of the installed programs (a virus scanner, a debugger), until it is ended.
//   hold-open <file>
#include <windows.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: hold-open <file>\n", stderr);
        return 2;
    }

    const auto file = ::CreateFileA (argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        std::fprintf (stderr, "hold-open: cannot open %s (error %lu)\n", argv[1], ::GetLastError());
        return 1;
    }

    std::puts ("held");
    std::fflush (stdout);
    ::Sleep (INFINITE);
}
