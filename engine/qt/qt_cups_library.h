// The print service's client library (libcups), loaded when the first page is printed rather than
// with the engine: it brings a TLS stack and a dozen libraries that a run without printing never
// uses, and loading them sat on the start path.
#pragma once

#include <cups/cups.h>

#include <QString>

// The library's functions this client calls. Any thread: the library is loaded once, on the first
// call of CupsLibrary(), and stays loaded.
struct CupsFunctions {
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsAddOption) addOption = nullptr;
    decltype(&::cupsFreeOptions) freeOptions = nullptr;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob2 = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
};

// The loaded library's functions; null when it cannot be loaded or lacks one of them, with the
// reason in problem.
const CupsFunctions* CupsLibrary(QString* problem = nullptr);
