// Start-up marks: a timeline of the start, for finding where its time goes. With
// QUELMARSAAS_STARTUP_MARKS set, each step of the start writes one line to stderr:
//   startup mark <milliseconds> <step>
// The milliseconds count from the process's start when the variable holds that moment as
// CLOCK_MONOTONIC microseconds (the benchmark sets it just before it starts the process), else from
// the process's first mark, which then writes its own moment into the variable so that every later
// mark, in the client's library and in the engine module alike, counts from the same origin.
// Plain C library only: the executable, which links nothing else, marks too. Unset, a mark costs
// one getenv. The first mark runs on the main thread before any other thread starts; later marks
// on the main thread.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

inline constexpr char kStartupMarksVariable[] = "QUELMARSAAS_STARTUP_MARKS";

inline void StartupMark(const char* step)
{
    const char* origin = getenv(kStartupMarksVariable);
    if (!origin || !origin[0])
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    char* end = nullptr;
    long long start = strtoll(origin, &end, 10);
    if (*end != '\0' || start <= 1 || start > micros) {
        char text[24];
        snprintf(text, sizeof(text), "%lld", micros);
        setenv(kStartupMarksVariable, text, 1);
        start = micros;
    }
    fprintf(stderr, "startup mark %8.1f %s\n", double(micros - start) / 1000.0, step);
}
