/*
 * Builds the demo's pages and downloads as strings in memory and attaches them to paths on a
 * loopback server. A request is logged first; its handler then takes the host from the Host header
 * and the trade from the query, puts both through the page builders and stores the result in the
 * response. There are no sessions: the trade survives from page to page only because links carry
 * it, percent-encoded. The one thing requests share is a flag that lets a single start page be
 * delayed. Text from a request has to be escaped before it is joined to a page, since the page
 * wrapper inserts its body as it stands.
 */
#include "demo_site.h"

#include "service_hosts.h"
#include "site/start_address.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace demo {

namespace {

// Positions in the service host table, ring by ring, primary first.
constexpr int kWwwPrimary = 4;
// Used as an index into site::kServiceHosts, so it must follow any reordering of that table; the
// certificate link is built from this entry.
constexpr int kStaticPrimary = 8;

const char* const kStyle = R"(
<style>
  body { margin: 0; background: #eef2f7; color: #1f2933;
         font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif; }
  main { max-width: 900px; margin: 0 auto; padding: 20px 16px 24px; }
  h1 { margin: 0 0 4px; font-size: 28px; }
  h1 small { font-size: 18px; color: #52606d; font-weight: normal; }
  .facts { background: #1f4e79; color: #fff; border-radius: 8px; padding: 10px 20px; margin: 12px 0 14px;
           display: flex; gap: 48px; }
  .facts div span { display: block; font-size: 13px; opacity: .8; }
  .facts b { font-size: 22px; font-family: "DejaVu Sans Mono", monospace; word-break: break-all; }
  .grid { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
  section { background: #fff; border-radius: 8px; padding: 10px 16px; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  section.wide { grid-column: 1 / 3; }
  h2 { margin: 0 0 6px; font-size: 18px; color: #1f4e79; }
  p { margin: 4px 0; font-size: 14px; line-height: 1.45; }
  p.en { color: #52606d; }
  a.button, button { display: inline-block; margin: 6px 8px 2px 0; padding: 6px 14px; border: 0; border-radius: 5px;
                     background: #2f80ed; color: #fff; font: inherit; font-size: 14px; text-decoration: none;
                     cursor: pointer; }
  a.button.quiet, button.quiet { background: #dde5ee; color: #1f2933; }
  code { font-family: "DejaVu Sans Mono", monospace; font-size: 13px; background: #eef2f7; padding: 1px 4px; }
  ul { margin: 4px 0; padding-left: 20px; font-size: 14px; line-height: 1.5; }
</style>
)";

// Replaces control characters with spaces, so a header value written to the event log cannot break
// the rule of one line per event. A tab in "a\tb" gives "a b"; a missing header gives an empty
// string.
std::string headerValue(const httplib::Request& request, const char* name)
{
    std::string value = request.get_header_value(name);
    for (char& c : value) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, count as
        // less than 0x20, and turn UTF-8 text into spaces.
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return value;
}

// Without the port: the engine sends the port only when the address names one.
std::string hostOf(const httplib::Request& request)
{
    std::string host = headerValue(request, "Host");
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']') == std::string::npos)
        host.resize(colon);
    return host;
}

// The value comes back already percent-decoded, so it can hold markup or quotes and must be
// escaped again wherever it is written. A missing parameter and an empty one look the same to
// callers.
std::string tradeOf(const httplib::Request& request)
{
    return request.has_param("trade") ? request.get_param_value("trade") : std::string();
}

// Only the title is escaped here. Body and script go in unchanged, so each caller escapes the
// values it puts into them. An empty script leaves out the script element altogether.
std::string page(const std::string& title, const std::string& body, const std::string& script = std::string())
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title)
        + "</title>" + kStyle + "</head><body><main>" + body + "</main>"
        + (script.empty() ? std::string() : "<script>" + script + "</script>") + "</body></html>\n";
}

// The start address joins its parameters with "&", which has to become "&amp;" inside the href.
// For the trade "A&B" the link holds "trade=A%26B&amp;autorefresh=1": the inner ampersand is
// percent-encoded, the separator is HTML-escaped.
std::string backLink(const std::string& trade)
{
    return "<a class=\"button quiet\" href=\"" + EscapeHtml(StartAddressFor(trade))
        + "\">返回首页 · Back to the start page</a>";
}

// Returns text ready for HTML, so callers must not escape it a second time.
std::string tradeText(const std::string& trade)
{
    return trade.empty() ? std::string("（无 · none）") : EscapeHtml(trade);
}

// The trade is shown as HTML text but travels in links as a query value, so it is escaped in two
// different ways here. The host is only shown; the link targets come from the service host table
// and the options.
std::string startPage(const std::string& trade, const std::string& host, const SiteOptions& options)
{
    // The port is spelled out because the HTTPS server listens on whatever port the options give,
    // not on the scheme's default.
    const std::string certificateAddress = std::string("https://") + site::kServiceHosts[kStaticPrimary] + ":"
        + std::to_string(options.httpsPort) + "/";
    // Encoding keeps a trade such as "A&B" one parameter: it is sent as "A%26B", where a bare "&"
    // would start a second one. No port is given, so the address depends on the client's mapping
    // of service hosts to reach the demo.
    const std::string switchAddress = std::string("http://") + site::kServiceHosts[kWwwPrimary]
        + "/switch-demo?trade=" + PercentEncode(trade);
    // The raw string is closed and reopened around each inserted value. A closing parenthesis
    // directly before a double quote would end it early, which is why the onclick handlers finish
    // with a semicolon: "leaveFullScreen();" is fine, the same call without the semicolon would
    // cut the literal there.
    const std::string body = R"(
<h1>Quelmarsaas 演示服务 <small>Demo service</small></h1>
<p>这是本机回环地址上的演示服务，客户端的每项功能都可以在这里试一试。
<span class="en">A demo service on this machine's loopback address: try each of the client's features here.</span></p>
<div class="facts">
  <div><span>行业代码 · Trade code</span><b id="trade">)" + tradeText(trade) + R"(</b></div>
  <div><span>访问的主机 · Reached on host</span><b id="host">)" + EscapeHtml(host) + R"(</b></div>
</div>
<div class="grid">
<section>
  <h2>下载 · Download</h2>
  <p>文件静默保存到客户端旁的 <code>download/</code> 文件夹，约一秒后用桌面的默认程序打开。</p>
  <p class="en">Saved silently into <code>download/</code> beside the client, then opened with the desktop's
  default program a second later.</p>
  <a class="button" href="/files/quelmarsaas-demo.pdf">下载 PDF · Download a PDF</a>
  <a class="button quiet" href="/files/quelmarsaas-demo.txt">文本文件 · Text file</a>
</section>
<section>
  <h2>全屏 · Full screen</h2>
  <p>页面可以请求全屏；按“退出全屏”或 Esc 离开。离开之后，右上角出现 “≡” 按钮：打印、打印为 PDF、缩放、内存信息。</p>
  <p class="en">The page asks for full screen; leave with the button or Esc. After that a "≡" button shows at
  the top right: Print, Print to PDF, Zoom, Memory info.</p>
  <button onclick="enterFullScreen();">进入全屏 · Enter full screen</button>
  <button class="quiet" onclick="leaveFullScreen();">退出全屏 · Leave</button>
  <p id="fullscreen-state" class="en"></p>
</section>
<section>
  <h2>弹出窗口 · Pop-up</h2>
  <p>在新窗口中打开同一主机上的页面，窗口标题来自该页面，页面上的按钮可以关闭它。</p>
  <p class="en">Opens a page of this host in a window of its own, titled by that page, with a button that
  closes it.</p>
  <button onclick="openPopup();">打开弹出窗口 · Open a pop-up</button>
</section>
<section>
  <h2>证书错误 · Certificate error</h2>
  <p>该 HTTPS 服务器使用自签名证书。客户端拒绝一切证书错误，所以这个页面<b>打不开是正常的</b>。</p>
  <p class="en">That HTTPS server has a self-signed certificate. The client refuses every certificate error,
  so <b>a refusal is expected</b>: the page does not open.</p>
  <a class="button" href=")" + EscapeHtml(certificateAddress) + R"(" target="_blank">打开 · Open )"
        + EscapeHtml(certificateAddress) + R"(</a>
</section>
<section class="wide">
  <h2>切换到备用主机 · Switch to a backup host</h2>
  <p>本演示中主机 <code>)" + std::string(site::kServiceHosts[kWwwPrimary]) + R"(</code> 无法连接（一个关闭的端口），
  客户端会自动改用备用主机 <code>)" + site::kServiceHosts[kWwwPrimary + 1] + R"(</code>。每次运行最多切换五次；
  HTTP 错误（例如 404）是服务器的回答，不会切换。</p>
  <p class="en">In this demo <code>)" + site::kServiceHosts[kWwwPrimary] + R"(</code> cannot be reached (a closed
  port); the client moves to its backup <code>)" + site::kServiceHosts[kWwwPrimary + 1] + R"(</code>. At most five
  switches per run; an HTTP error such as 404 is the server's answer and switches nothing.</p>
  <a class="button" href=")" + EscapeHtml(switchAddress) + R"(">打开 · Open )" + EscapeHtml(switchAddress) + R"(</a>
  <a class="button quiet" href="/no-such-page?trade=)" + EscapeHtml(PercentEncode(trade)) + R"(">404 页面 · A 404 page</a>
</section>
<section class="wide">
  <h2>还可以试试 · Also try</h2>
  <ul>
    <li>右键菜单：前五项已被移除。 <span class="en">Right-click: the first five entries are gone.</span></li>
    <li>F12：什么也不打开。 <span class="en">F12 opens nothing.</span></li>
    <li>关闭窗口：客户端先询问“确定退出 &lt;saas云系统&gt;?”。 <span class="en">Closing the window asks first.</span></li>
  </ul>
</section>
</div>
)";
    // No request value is inserted into the script: HTML escaping does not protect text inside
    // JavaScript. The pop-up has a fixed window name, so pressing its button again reuses an open
    // pop-up. The load beacon ignores a failed fetch, since the page does not depend on it.
    const std::string script = R"(
function enterFullScreen() {
  document.documentElement.requestFullscreen().catch(function (e) { showState('全屏被拒绝 · refused: ' + e); });
}
function leaveFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
}
function showState(text) { document.getElementById('fullscreen-state').textContent = text; }
document.addEventListener('fullscreenchange', function () {
  showState(document.fullscreenElement ? '全屏中 · In full screen (Esc leaves)' : '已退出全屏 · Left full screen: look for ≡ at the top right');
});
function openPopup() {
  window.open('/popup', 'quelmarsaas-demo-popup', 'left=240,top=160,width=720,height=480');
}
// Tells whoever watches the server that the page has finished loading.
window.addEventListener('load', function () {
  fetch('/loaded?page=start', { cache: 'no-store' }).catch(function () {});
});
)";
    return page("Quelmarsaas 演示服务 · Demo service", body, script);
}

std::string popupPage()
{
    return page("演示弹出窗口 · Demo pop-up", R"(
<h1>弹出窗口 <small>Pop-up</small></h1>
<p>这个窗口由 <code>window.open</code> 打开，标题来自本页面。</p>
<p class="en">This window was opened by <code>window.open</code>; its title comes from this page.</p>
<button onclick="window.close();">关闭窗口 · Close this window</button>
)");
}

// Tells the two outcomes apart by the host alone, comparing it exactly with the primary's name.
// That works only because hostOf has already removed the port: with ":80" still attached, the
// primary would be described as a backup.
std::string switchPage(const std::string& host, const std::string& trade)
{
    const bool onPrimary = host == site::kServiceHosts[kWwwPrimary];
    const std::string chinese = onPrimary ? "您直接到达了主要主机 <b>" + EscapeHtml(host) + "</b>，没有发生切换。"
                                          : "主要主机连接失败后，您到达了 <b>" + EscapeHtml(host) + "</b>。";
    const std::string english = onPrimary
        ? "You reached the primary host <b>" + EscapeHtml(host) + "</b> directly: no switch happened."
        : "You arrived on <b>" + EscapeHtml(host) + "</b> after the primary host failed.";
    return page("备用主机 · Backup host", R"(
<h1>切换到备用主机 <small>Switched to a backup host</small></h1>
<div class="facts"><div><span>当前主机 · Host</span><b id="host">)" + EscapeHtml(host) + R"(</b></div></div>
<p>)" + chinese + R"(</p>
<p class="en">)" + english + R"(</p>
)" + backLink(trade));
}

// Names the host that answered, so a person can see that a 404 did not move the client elsewhere.
// The trade is kept for the link back.
std::string missingPage(const std::string& host, const std::string& trade)
{
    return page("404 · 页面不存在", R"(
<h1>404 <small>页面不存在 · Not found</small></h1>
<p>服务器回答了 404：这是一个回答，不是网络故障，所以客户端仍停留在 <b>)" + EscapeHtml(host) + R"(</b>。</p>
<p class="en">The server answered 404: an answer, not a network failure, so the client stays on <b>)"
        + EscapeHtml(host) + R"(</b>.</p>
)" + backLink(trade));
}

std::string textFile()
{
    return "Quelmarsaas 演示下载\r\nQuelmarsaas demo download\r\n\r\n"
           "这个文件由演示服务以附件形式发送，客户端把它保存在 download/ 文件夹中，并用桌面的默认程序打开。\r\n"
           "The demo service sent this file as an attachment; the client saved it into download/ and opened it "
           "with the desktop's default program.\r\n";
}

// The attachment disposition makes the engine download the content instead of showing it. The name
// goes between quotes unescaped, so it must contain no quote, backslash or line break; the callers
// pass fixed names.
void sendFile(httplib::Response& response, const std::string& content, const char* type, const std::string& name)
{
    response.status = 200;
    response.set_content(content, type);
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

} // namespace

// Works byte by byte, so a UTF-8 character yields one escape per byte: "é" becomes "%C3%A9". A
// space becomes "%20", not "+".
std::string PercentEncode(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // The shift below needs an unsigned value: a negative char would give a negative index
        // into the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // Plain ASCII ranges keep the result independent of the locale, which the isalnum family
        // would not.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // High half first, then low: 0xC3 gives index 12, "C", and index 3, "3".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// Writes the body objects in order and records where each one starts, then writes the
// cross-reference table from those positions. Nothing may be inserted ahead of an object once its
// offset has been taken. There is one page and no line wrapping, so the caller keeps lines short
// and few.
std::string MakePdf(const std::vector<std::string>& lines)
{
    // Sets 18 point type, starts 72 points from the left and 770 from the bottom of a page 842
    // high, and makes each T* step down 26 points. The thirtieth line lands at 770 - 29 * 26 = 16,
    // and one more would fall below the page edge.
    std::string text = "BT /F1 18 Tf 72 770 Td 26 TL\n";
    for (const std::string& line : lines) {
        text += '(';
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            // Parentheses delimit a PDF string and a backslash starts an escape, so each takes a
            // backslash in front: "(a)" is written as "\(a\)".
            if (c == '(' || c == ')' || c == '\\')
                text += '\\';
            text += byte >= 0x20 && byte < 0x7F ? c : '?';
        }
        text += ") Tj T*\n";
    }
    text += "ET\n";
    // Objects refer to each other by number, which is the position in this list plus one: the page
    // is third and names font 4 and content 5. Reordering the list means changing every "n 0 R"
    // reference. The length counts the text up to and including its last newline, so "endstream"
    // follows directly.
    const std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of the object's number. The
        // header is 9 bytes, so object 1 starts at 9; with its 49 bytes, object 2 starts at 58.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list: five objects give "0 6".
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // Room for more than the usual 20 bytes: even a 20-digit offset makes 30 characters, which
        // fit with the terminator.
        char entry[32];
        // The format fixes an entry at exactly 20 bytes, so a reader can jump straight to entry n.
        // The space before the newline is part of that count.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Registers the handlers and returns. They run later on the server's threads, so they hold copies
// of the options and the log instead of references to these parameters; whatever the log itself
// refers to must live as long as the server can answer.
void ServeSite(e2e::LoopbackServer& http, const SiteOptions& options, EventLog log)
{
    // Every answer is logged first, so a watcher sees requests even for paths nobody handles.
    const auto logged = [log](e2e::LoopbackServer::Handler handler) {
        // Captured by value, because the local names are gone by the time a request arrives.
        return [log, handler](const httplib::Request& request, httplib::Response& response) {
            log("REQUEST " + request.method + " " + hostOf(request) + " " + request.target);
            handler(request, response);
        };
    };
    // True means the delay is used up or was never wanted, so a slowStartMs of 0 or less disables
    // it from the start. The flag is shared through a pointer because handlers are copied and an
    // atomic is not copyable; the copies must all see one flag.
    auto held = std::make_shared<std::atomic<bool>>(options.slowStartMs <= 0);
    http.handle("/regsaas", logged([options, log, held](const httplib::Request& request, httplib::Response& response) {
        // The exchange reads and sets in one step, so of two start pages requested at once only
        // one sees false and waits. The other is answered without delay.
        if (!held->exchange(true)) {
            log("HOLD /regsaas " + std::to_string(options.slowStartMs));
            // Deliberately slow: the point is a start page that takes a while to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.slowStartMs));
        }
        // Keeps the page out of the cache, so reopening it asks the server again and produces
        // fresh REQUEST and LOADED events.
        response.set_header("Cache-Control", "no-store");
        response.set_content(startPage(tradeOf(request), hostOf(request), options), "text/html; charset=utf-8");
    }));
    http.handle("/loaded", logged([log](const httplib::Request& request, httplib::Response& response) {
        log("LOADED " + hostOf(request) + " " + (request.has_param("page") ? request.get_param_value("page") : "?"));
        // 204 means success without a body, which is enough for a beacon whose reply the page
        // never reads.
        response.status = 204;
    }));
    http.handle("/popup", logged([](const httplib::Request&, httplib::Response& response) {
        response.set_content(popupPage(), "text/html; charset=utf-8");
    }));
    http.handle("/switch-demo", logged([](const httplib::Request& request, httplib::Response& response) {
        response.set_content(switchPage(hostOf(request), tradeOf(request)), "text/html; charset=utf-8");
    }));
    http.handle("/files/quelmarsaas-demo.pdf", logged([](const httplib::Request& request, httplib::Response& response) {
        sendFile(response,
                 MakePdf({ "Quelmarsaas demo download", "",
                           "The demo service sent this PDF as an attachment.",
                           "The client saved it into download/ beside itself",
                           "and opened it with the desktop's default program.", "",
                           "Reached on host: " + hostOf(request) }),
                 "application/pdf", "quelmarsaas-demo.pdf");
    }));
    http.handle("/files/quelmarsaas-demo.txt", logged([](const httplib::Request&, httplib::Response& response) {
        sendFile(response, textFile(), "text/plain; charset=utf-8", "quelmarsaas-demo.txt");
    }));
    // Serves paths with no handler of their own. The trade is still read, so the way back from a
    // mistyped address keeps it.
    http.setFallback(logged([](const httplib::Request& request, httplib::Response& response) {
        response.status = 404;
        response.set_content(missingPage(hostOf(request), tradeOf(request)), "text/html; charset=utf-8");
    }));
}

// Installs only a fallback, so whatever path is asked for gets the same page. A client that
// refuses the certificate never sends its request, so a line ending in "(https)" in the log shows
// that the certificate was accepted.
void ServeCertificatePage(e2e::LoopbackServer& https, EventLog log)
{
    https.setFallback([log](const httplib::Request& request, httplib::Response& response) {
        log("REQUEST " + request.method + " " + hostOf(request) + " " + request.target + " (https)");
        response.set_content(page("证书被接受了 · Certificate accepted", R"(
<h1>证书被接受了？ <small>The certificate was accepted?</small></h1>
<p>这个服务器的证书是自签名的。客户端应当拒绝它；如果您看到了这个页面，说明有问题。</p>
<p class="en">This server's certificate is self-signed. The client ought to refuse it: seeing this page means
something is wrong.</p>
)"),
                             "text/html; charset=utf-8");
    });
}

} // namespace demo
