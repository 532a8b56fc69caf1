#include "engine/qt/qt_print_request.h"

#include <QBuffer>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {
constexpr char kScheme[] = "quelmarsaas-print";
constexpr char kKeyHeader[] = "X-Quelmarsaas-Print-Key";
// A frame's document larger than this (as it is sent, percent-encoded) is refused.
constexpr int kLargestDocument = 64 * 1024 * 1024;

// Runs in every document of the page, in the page's own world, before its scripts. print() only
// tells the client's own world (below) by an event. A frame a script has just made, or written
// into, has no scripts of its own: its window is taken over where the page first reaches it (the
// engine loads a new empty frame at once, on insertion, which the document around it sees; or its
// element's contentWindow), and its print() asks the nearest document up its chain of frames that
// the client's world listens in, with the asking document marked.
constexpr char kPageWorldScript[] = R"js((() => {
  const name = 'quelmarsaas-print';
  const marker = 'data-quelmarsaas-print';
  const asked = (target) => !target.dispatchEvent(new Event(name, { cancelable: true }));
  const askFor = (w) => {
    let doc = null;
    try { doc = w.document; if (asked(doc)) return true; } catch (e) {}
    let root = null;
    try { root = doc.documentElement; root.setAttribute(marker, ''); } catch (e) { return false; }
    try {
      for (let frame = w.frameElement; frame; frame = frame.ownerDocument.defaultView.frameElement) {
        if (asked(frame))
          return true;
      }
    } catch (e) {
    } finally {
      root.removeAttribute(marker);
    }
    return false;
  };
  const frameLoaded = (event) => {
    const target = event.target;
    if (target && (target.localName === 'iframe' || target.localName === 'frame'))
      own(target.contentWindow);
  };
  const watch = (doc) => {
    try { doc.addEventListener('load', frameLoaded, true); } catch (e) {}
  };
  const own = (w) => {
    try {
      if (!w || !w.print)
        return;
      watch(w.document);
      if (w.print[name])
        return;
      const engines = w.print;
      const print = function print() {
        if (!askFor(w))
          engines.call(w);
      };
      print[name] = true;
      w.print = print;
    } catch (e) {}
  };
  own(window);
  for (const [type, property] of [[HTMLIFrameElement, 'contentWindow'], [HTMLIFrameElement, 'contentDocument'],
                                  [HTMLFrameElement, 'contentWindow'], [HTMLFrameElement, 'contentDocument']]) {
    const original = Object.getOwnPropertyDescriptor(type.prototype, property);
    if (!original || !original.get)
      continue;
    Object.defineProperty(type.prototype, property, Object.assign({}, original, {
      get() {
        const value = original.get.call(this);
        own(property === 'contentWindow' ? value : value && value.defaultView);
        return value;
      }
    }));
  }
})();)js";

// Runs in every document of the page in the client's own world, out of the page's reach: it makes
// the request, and for a frame sends the frame's document as it is now (what was typed into its
// fields, what was drawn on its canvases), in pieces a request can carry.
constexpr char kClientWorldScript[] = R"js((() => {
  const name = 'quelmarsaas-print';
  const marker = 'data-quelmarsaas-print';
  const address = 'quelmarsaas-print://print/';
  const pieceLength = 64 * 1024; // code points: at most 12 bytes each once encoded
  const send = (path, query) => {
    const request = new XMLHttpRequest();
    try { request.open('GET', address + path + '?' + query, false); request.send(); } catch (e) {}
  };
  const snapshot = (doc) => {
    const root = doc.documentElement;
    if (!root)
      return '';
    const copy = root.cloneNode(true);
    copy.removeAttribute(marker);
    const selector = 'input, textarea, select, canvas, style';
    const live = root.querySelectorAll(selector);
    const copies = copy.querySelectorAll(selector);
    live.forEach((element, i) => {
      const target = copies[i];
      if (!target)
        return;
      const tag = element.localName;
      try {
        if (tag === 'input') {
          if (element.type === 'checkbox' || element.type === 'radio')
            element.checked ? target.setAttribute('checked', '') : target.removeAttribute('checked');
          else if (element.type !== 'file' && element.type !== 'password')
            target.setAttribute('value', element.value);
        } else if (tag === 'textarea') {
          target.textContent = element.value;
        } else if (tag === 'select') {
          Array.from(element.options).forEach((option, j) => {
            const other = target.options[j];
            if (other)
              option.selected ? other.setAttribute('selected', '') : other.removeAttribute('selected');
          });
        } else if (tag === 'canvas') {
          const image = doc.createElement('img');
          image.src = element.toDataURL();
          image.width = element.width;
          image.height = element.height;
          image.setAttribute('style', element.getAttribute('style') || '');
          image.className = element.className;
          target.replaceWith(image);
        } else if (tag === 'style' && element.sheet) {
          target.textContent = Array.from(element.sheet.cssRules).map((rule) => rule.cssText).join('\n');
        }
      } catch (e) {}
    });
    copy.querySelectorAll('script, noscript, meta[http-equiv], base').forEach((element) => element.remove());
    const type = doc.doctype;
    const doctype = type ? '<!DOCTYPE ' + type.name + (type.publicId ? ' PUBLIC "' + type.publicId + '"' : '')
        + (type.systemId ? (type.publicId ? '' : ' SYSTEM') + ' "' + type.systemId + '"' : '') + '>' : '';
    return doctype + copy.outerHTML;
  };
  // The asking document, within the frame an event came to (it may be a frame's frame).
  const marked = (doc, depth) => {
    if (!doc || depth > 64)
      return null;
    const root = doc.documentElement;
    if (root && root.hasAttribute(marker))
      return doc;
    for (const frame of doc.querySelectorAll('iframe, frame')) {
      let inner = null;
      try { inner = frame.contentDocument; } catch (e) {}
      const found = marked(inner, depth + 1);
      if (found)
        return found;
    }
    return null;
  };
  document.addEventListener(name, (event) => {
    const target = event.target;
    let doc = null;
    try { doc = target === document ? document : marked(target.contentDocument, 0); } catch (e) {}
    if (!doc)
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const whole = doc === document && window.top === window;
    const gesture = !!(navigator.userActivation && navigator.userActivation.isActive);
    let query = 'whole=' + (whole ? 1 : 0) + '&gesture=' + (gesture ? 1 : 0) + '&url=' + encodeURIComponent(doc.URL);
    if (!whole) {
      const text = Array.from(snapshot(doc));
      let pieces = 0;
      for (let i = 0; i < text.length; i += pieceLength, ++pieces)
        send('part', 'd=' + encodeURIComponent(text.slice(i, i + pieceLength).join('')));
      query += '&parts=' + pieces + '&base=' + encodeURIComponent(doc.baseURI) + '&title=' + encodeURIComponent(doc.title);
    }
    send('print', query);
  }, true);
})();)js";

QWebEngineScript makeScript(const char* name, const char* source, quint32 world)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromUtf8(source));
    return script;
}

QByteArray newKey()
{
    return QUuid::createUuid().toByteArray(QUuid::Id128);
}

// Whether a request from `initiator` may speak for the document at `address`. A document without
// an origin of its own (about:blank, a frame written by script) has its opener's or parent's.
bool SpeaksFor(const QUrl& initiator, const QUrl& address)
{
    const QString scheme = address.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return true;
    return initiator.scheme() == scheme && initiator.host() == address.host() && initiator.port() == address.port();
}

void answer(QWebEngineUrlRequestJob* job, const QByteArray& type = QByteArrayLiteral("text/plain"),
            const QByteArray& body = QByteArray())
{
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}
} // namespace

void QtPrintRequests::RegisterScheme()
{
    if (QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme)
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Asked from http and https pages alike, whatever their content security policy says.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool QtPrintRequests::IsPrintAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String(kScheme);
}

QtPrintRequests::QtPrintRequests(QWebEngineProfile* profile)
    : QWebEngineUrlSchemeHandler(profile)
{
    profile->installUrlSchemeHandler(kScheme, this);
}

QString QtPrintRequests::addPage(QWebEnginePage* page, PrintHandler handler)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    Page& entry = m_pages[name];
    entry.page = page;
    entry.handler = std::move(handler);
    entry.key = newKey();
    page->scripts().insert(makeScript("quelmarsaas-print", kPageWorldScript, QWebEngineScript::MainWorld));
    page->scripts().insert(makeScript("quelmarsaas-print-request", kClientWorldScript, QWebEngineScript::ApplicationWorld));
    return name;
}

void QtPrintRequests::removePage(const QString& name)
{
    m_pages.erase(name);
}

void QtPrintRequests::passRequest(const QString& name, QWebEngineUrlRequestInfo& info)
{
    const auto found = m_pages.find(name);
    if (found == m_pages.end())
        return;
    Page& entry = found->second;
    const bool toScheme = info.requestUrl().scheme() == QLatin1String(kScheme);
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        // A new document: what the page's old one may have learnt is worth nothing from now on.
        entry.key = newKey();
        entry.parts.clear();
        entry.partCount = 0;
    }
    if (!toScheme)
        return;
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeXhr) {
        info.block(true);
        return;
    }
    info.setHttpHeader(kKeyHeader, entry.key);
}

QString QtPrintRequests::pageForKey(const QByteArray& key) const
{
    for (const auto& [name, entry] : m_pages) {
        if (!key.isEmpty() && entry.key == key)
            return name;
    }
    return QString();
}

QUrl QtPrintRequests::serveDocument(const QByteArray& html)
{
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_documents[token] = html;
    return QUrl(QStringLiteral("%1://document/%2").arg(QLatin1String(kScheme), token));
}

void QtPrintRequests::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    if (url.host() == QLatin1String("document")) {
        const auto document = m_documents.find(url.path().mid(1));
        if (document == m_documents.end()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QByteArray html = document->second;
        m_documents.erase(document);
        answer(job, QByteArrayLiteral("text/html;charset=utf-8"), html);
        return;
    }
    const QString name = url.host() == QLatin1String("print") && job->requestMethod() == "GET"
        ? pageForKey(job->requestHeaders().value(kKeyHeader))
        : QString();
    const auto found = m_pages.find(name);
    if (found == m_pages.end()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    Page& entry = found->second;
    const QUrlQuery query(url);
    if (url.path() == QLatin1String("/part")) {
        const QString piece = query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
        if (entry.pending || entry.parts.size() + piece.size() > kLargestDocument) {
            entry.parts.clear();
            entry.partCount = -1; // the document is lost: its print is refused
        } else if (entry.partCount >= 0) {
            entry.parts += piece;
            ++entry.partCount;
        }
        answer(job);
        return;
    }
    QtPrintRequest request;
    request.wholePage = query.queryItemValue(QStringLiteral("whole")) == QLatin1String("1");
    request.userGesture = query.queryItemValue(QStringLiteral("gesture")) == QLatin1String("1");
    request.callWaits = true;
    const QUrl documentUrl(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
    const int parts = query.queryItemValue(QStringLiteral("parts")).toInt();
    const bool complete = request.wholePage || (parts > 0 && parts == entry.partCount);
    if (!request.wholePage) {
        request.html = entry.parts;
        request.baseUrl = QUrl(query.queryItemValue(QStringLiteral("base"), QUrl::FullyDecoded));
        request.title = query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded);
    }
    entry.parts.clear();
    entry.partCount = 0;
    // A document speaks for itself only: the page's main document from the page's origin, a
    // frame's from the frame's (its base address too, as the offscreen copy takes its origin).
    const QUrl initiator = job->initiator();
    const bool own = request.wholePage
        ? SpeaksFor(initiator, entry.page->url())
        : SpeaksFor(initiator, documentUrl) && SpeaksFor(initiator, request.baseUrl);
    // One request of a page at a time: the others return at once.
    if (entry.pending || !complete || !own) {
        answer(job);
        return;
    }
    // The flow runs its dialog from the event loop, not inside the engine's request; the answer
    // goes once it is done, unless the page gave up its request meanwhile.
    entry.pending = true;
    const QPointer<QWebEngineUrlRequestJob> waiting(job);
    QMetaObject::invokeMethod(
        this,
        [this, waiting, name, request] {
            const auto page = m_pages.find(name);
            if (page == m_pages.end()) {
                if (waiting)
                    answer(waiting);
                return;
            }
            const PrintHandler handler = page->second.handler;
            handler(request, [this, waiting, name] {
                if (const auto page = m_pages.find(name); page != m_pages.end())
                    page->second.pending = false;
                if (waiting)
                    answer(waiting);
            });
        },
        Qt::QueuedConnection);
}
