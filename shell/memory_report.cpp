/*
 * Formats the figures as text; the integer division drops any part of a mebibyte, so 1572864 bytes
 * reads as 1 Mb.
 */
#include "shell/memory_report.h"

std::string MemoryReportText(const MemoryFigures& figures)
{
    return "Total memory used by this application : " + std::to_string(figures.processBytes / kBytesPerMb) + " Mb\r\n"
        + "Total system memory : " + std::to_string(figures.totalBytes / kBytesPerMb) + " Mb\r\n"
        + "Available physical memory : " + std::to_string(figures.availableBytes / kBytesPerMb) + " Mb\r\n"
        + "Memory load : " + std::to_string(figures.loadPercent) + " %";
}
