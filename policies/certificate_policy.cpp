/*
 * Formats the log line; a negative code keeps its minus sign.
 */
#include "policies/certificate_policy.h"

std::string CertificateErrorLogText(int certError, const std::string& requestUrl)
{
    return "Certificate error code:" + std::to_string(certError) + " - URL:" + requestUrl;
}
