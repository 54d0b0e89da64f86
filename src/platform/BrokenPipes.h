#pragma once

// What a write to a pipe or socket whose reader has gone does (each system's own in
// src/platform/<system>/BrokenPipes.cpp).
namespace Platform
{
    // From now on, a write to a pipe or socket whose reader has gone fails with an error (which
    // the writer reports) instead of ending the process. Each program calls it first.
    void letWritesFail();
}
