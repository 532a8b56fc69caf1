// What happens when a page's renderer process dies: the page is loaded again by itself a few
// times in a row, then the client's own page takes its place so a page that always crashes
// cannot loop. Pure: the caller passes the clock in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reloads in a row before the client's own page is shown instead.
inline constexpr int kMaxRendererReloads = 3;
// A browser that has gone this long without a crash starts counting anew.
inline constexpr std::int64_t kRendererCrashQuietMs = 60000;
// The pause before a reload.
inline constexpr int kRendererReloadDelayMs = 1000;

enum class RendererCrashAnswer {
    Reload,
    ShowCrashPage,
};

// One browser's crashes in a row. Owned by whoever keeps the browser's state.
struct RendererCrashCount {
    int inARow = 0;
    std::optional<std::int64_t> lastCrashMs;
};

// Counts a crash at nowMs (a monotonic clock) and says what to do. Showing the page starts the
// count anew, so the page's button gets the full number of reloads again.
RendererCrashAnswer CountRendererCrash(RendererCrashCount& count, std::int64_t nowMs);

// Whether the page's button may lead there: an http or https address.
bool IsReloadableAddress(const std::string& address);
// The client's own page: the page stopped unexpectedly, and a "重新载入" link to the address
// (which must be reloadable). A plain link: the page needs no script and gets no new power.
std::string RendererCrashPageHtml(const std::string& address);
