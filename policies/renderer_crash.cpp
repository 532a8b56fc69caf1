/*
 * Counts a page's crashes to choose between loading it again and showing the client's own page,
 * and builds that page. The count belongs to the caller and comes back changed from each call.
 */
#include "policies/renderer_crash.h"

#include "policies/html_text.h"
#include "site/ascii.h"

RendererCrashAnswer CountRendererCrash(RendererCrashCount& count, std::int64_t nowMs)
{
    if (count.lastCrashMs && nowMs - *count.lastCrashMs >= kRendererCrashQuietMs)
        count.inARow = 0;
    count.lastCrashMs = nowMs;
    // Crashes at 0, 5 and 10 s reload; one at 15 s shows the page.
    if (count.inARow < kMaxRendererReloads) {
        ++count.inARow;
        return RendererCrashAnswer::Reload;
    }
    count = RendererCrashCount();
    return RendererCrashAnswer::ShowCrashPage;
}

bool IsReloadableAddress(const std::string& address)
{
    // Something after the scheme, too.
    const auto startsWith = [&](std::string_view prefix) {
        return address.size() > prefix.size() && StartsWithIgnoringAsciiCase(address, prefix);
    };
    return startsWith("http://") || startsWith("https://");
}

std::string RendererCrashPageHtml(const std::string& address)
{
    // The address lands in a quoted attribute, hence the escaping; its scheme is not checked here,
    // so IsReloadableAddress must come first.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页面已停止运行</title>"
           "<style>body{font-family:sans-serif;text-align:center;margin-top:18%;color:#333}"
           "a{display:inline-block;margin-top:24px;padding:8px 28px;border:1px solid #888;border-radius:4px;"
           "background:#f0f0f0;color:#000;text-decoration:none;font-size:16px}</style></head><body>"
           "<p style=\"font-size:20px\">页面意外停止运行。</p>"
           "<a id=\"reload\" href=\""
        + EscapeHtml(address) + "\">重新载入</a></body></html>";
}
