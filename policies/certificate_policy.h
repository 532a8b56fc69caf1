// A certificate error is logged (to the engine's log, which is off) and refused: the page whose
// certificate does not verify never loads. Resource requests are let through.
#pragma once

#include "engine/cef_types.h"

#include <string>

// Severity the certificate error line is logged with.
inline constexpr int kCertificateErrorLogSeverity = 2;

// "Certificate error code:<code> - URL:<url>".
std::string CertificateErrorLogText(int certError, const std::string& requestUrl);

// Every resource request is let through.
inline constexpr TCefReturnValue kResourceLoadAnswer = RV_CONTINUE;
