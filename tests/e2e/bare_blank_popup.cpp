// A bare Qt WebEngine window, nothing of the client around it, whose page opens a blank pop-up
// and writes into it: the check of whether the engine still ends the process for it.
//
// Usage: bare_blank_popup plain|prepared now|later|inner
//   plain     createWindow returns a new page in a new shown view, as the engine's examples do;
//   prepared  the same, with the page's own contents made first (what the client does);
//   now       w.document.write at once;  later  w.document.write after 1.5 s;
//   inner     w.document.body.innerHTML = ... after 1.5 s.
// Exit 0: the written text is in the pop-up's document and its view is painted (not blank);
// exit 3: not within 20 s; a crash ends the process with its signal.
//
// The fault on Qt WebEngine 6.4.2 (Chromium 102): a pop-up's WebContents made by the renderer for
// window.open has no web preferences until something computes them (a browser-made render view or
// a committed navigation; a blank pop-up has neither). When the written document first paints text
// in a shown view, the renderer reports the colour scheme it inferred, and
// WebContentsImpl::DidInferColorScheme reads web_preferences_->preferred_color_scheme through the
// null pointer. Making the page's own contents before it is returned from createWindow computes
// preferences for the page's settings, and the settings' next apply (already scheduled by the
// page's making) hands them to the adopted contents before the view shows.
#include <QApplication>
#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kWritten[] = "written into the pop-up";

// What the opener does to its blank pop-up.
const char* OpenerScript(const char* when)
{
    if (std::strcmp(when, "now") == 0)
        return "const w = window.open(''); w.document.write('<h1>written into the pop-up</h1>'); w.document.close();";
    if (std::strcmp(when, "later") == 0)
        return "const w = window.open('');"
               "setTimeout(() => { w.document.write('<h1>written into the pop-up</h1>'); w.document.close(); }, 1500);";
    if (std::strcmp(when, "inner") == 0)
        return "const w = window.open('');"
               "setTimeout(() => { w.document.body.innerHTML = '<h1>written into the pop-up</h1>'; }, 1500);";
    return nullptr;
}

// Whether the view shows more than one colour: something is painted.
bool Painted(QWebEngineView& view)
{
    const QImage image = view.grab().toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// Main thread only.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, bool prepared) : QWebEnginePage(profile), m_prepared(prepared) { }

    QWebEnginePage* popup() const { return m_popup; }
    QWebEngineView* popupView() const { return m_popupView.get(); }

protected:
    QWebEnginePage* createWindow(WebWindowType) override
    {
        auto* page = new QWebEnginePage(profile(), this);
        if (m_prepared)
            page->triggerAction(QWebEnginePage::Stop); // makes the page's own contents
        m_popupView = std::make_unique<QWebEngineView>();
        m_popupView->setPage(page);
        m_popupView->resize(400, 300);
        m_popupView->show();
        m_popup = page;
        return page;
    }

private:
    bool m_prepared;
    QWebEnginePage* m_popup = nullptr;
    std::unique_ptr<QWebEngineView> m_popupView;
};

} // namespace

int main(int argc, char** argv)
{
    const char* script = argc == 3 ? OpenerScript(argv[2]) : nullptr;
    if (!script || (std::strcmp(argv[1], "plain") != 0 && std::strcmp(argv[1], "prepared") != 0)) {
        std::fprintf(stderr, "usage: bare_blank_popup plain|prepared now|later|inner\n");
        return 2;
    }
    // The client's rendering choices: the engine composites in software, the views draw with
    // Qt Quick's software renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    std::vector<char*> arguments(argv, argv + argc);
    char engineArgs[] = "--webEngineArgs";
    char noGpu[] = "--disable-gpu";
    char noGpuCompositing[] = "--disable-gpu-compositing";
    arguments.insert(arguments.end(), { engineArgs, noGpu, noGpuCompositing });
    int count = int(arguments.size());
    QApplication application(count, arguments.data());

    QWebEngineProfile profile; // off the record: nothing on disk
    QWebEngineView view;
    auto* opener = new Page(&profile, std::strcmp(argv[1], "prepared") == 0);
    view.setPage(opener);
    view.resize(600, 400);
    view.show();
    QObject::connect(opener, &QWebEnginePage::loadFinished, opener, [&](bool) { opener->runJavaScript(script); });
    opener->setHtml(QStringLiteral("<html><body>opener</body></html>"), QUrl(QStringLiteral("http://127.0.0.1/")));

    // Polled, with a deadline: the pop-up's text, then its painting.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        QWebEnginePage* popup = opener->popup();
        if (!popup)
            return;
        popup->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"), [&](const QVariant& text) {
            if (text.toString().contains(QLatin1String(kWritten)) && Painted(*opener->popupView())) {
                std::printf("the pop-up shows the written text\n");
                application.exit(0);
            }
        });
    });
    poll.start(250);
    QTimer::singleShot(20000, &application, [&] {
        std::printf("the pop-up did not show the written text within 20 s\n");
        application.exit(3);
    });
    const int code = application.exec();
    delete opener;
    return code;
}
