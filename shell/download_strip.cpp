/*
 * Draws the downloads as a row of cells over the window's bottom edge, with a question cell ahead
 * of them. A report or a kept file finds or makes its item, showItem writes the item's state into
 * its widgets, and changed then settles the linger timer, the visibility and the geometry. The
 * item vector is the state they share, so references into it are short-lived, and button handlers
 * find their item by its cell pointer instead. A resize of the window goes straight to place.
 */
#include "shell/download_strip.h"

#include "policies/opener.h"
#include "shell/ansi_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kCellWidth = 300;
constexpr int kStripMargin = 6;
constexpr int kCellSpacing = 12;
constexpr int kMoreWidth = 40; // "+n": downloads that do not fit beside the ones shown
constexpr int kBarHeight = 3;
constexpr int kFolderButtonWidth = 88;
constexpr int kCloseButtonWidth = 22;
constexpr int kQuestionWidth = 380;
constexpr int kAnswerButtonWidth = 56;
// The bar's colours; the filled part is one plain colour so it reads at a glance.
const char* const kStripStyle = "TDownloadStrip { background: #f3f5f8; border-top: 1px solid #c9d0d8; "
                                "border-right: 1px solid #c9d0d8; }"
                                "QProgressBar { border: 0; background: #dde3ea; }"
                                "QProgressBar::chunk { background: #1a73e8; }";

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // "/a/b.txt" gives "/a", "/b.txt" keeps its slash and gives "/", and a bare "b.txt" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool ended(DownloadStage stage) { return stage != DownloadStage::Running; }
} // namespace

TDownloadStrip::TDownloadStrip(QWidget* window)
    : QFrame(window)
    , LingerTimer(new QTimer(this))
    , OpenFolder([](const std::string& folder) { OpenWithAssociatedProgram(folder); })
{
    setObjectName(QStringLiteral("DownloadStrip1"));
    setAccessibleName(QStringLiteral("下载"));
    // Clicks on it never move the keyboard away from the page.
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QString::fromLatin1(kStripStyle));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kStripMargin, 3, kStripMargin, 3);
    layout->setSpacing(kCellSpacing);
    m_more = new QLabel(this);
    m_more->setFixedWidth(kMoreWidth);
    m_more->setAlignment(Qt::AlignCenter);
    m_more->hide();
    layout->addWidget(m_more);

    m_question = new QWidget(this);
    m_question->setObjectName(QStringLiteral("DownloadQuestion"));
    m_question->setFixedWidth(kQuestionWidth);
    auto* row = new QHBoxLayout(m_question);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_questionLabel = new QLabel(m_question);
    // The host is shown literally; by default a QLabel guesses whether its text is rich text.
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_questionLabel, 1);
    for (const bool allow : { true, false }) {
        auto* button = new QPushButton(allow ? QStringLiteral("允许") : QStringLiteral("阻止"), m_question);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(kAnswerButtonWidth);
        connect(button, &QPushButton::clicked, this, [this, allow] { answer(allow); });
        row->addWidget(button);
    }
    m_question->hide();
    // Index 0 puts the question before the "+n" label, which was added first.
    layout->insertWidget(0, m_question);
    LingerTimer->setSingleShot(true);
    LingerTimer->setInterval(kDownloadStripLingerMs);
    connect(LingerTimer, &QTimer::timeout, this, [this] { lingerEnded(); });
    // The strip's place is computed from the window's size, so it has to hear of each resize to
    // stay on the bottom edge.
    window->installEventFilter(this);
    hide();
}

void TDownloadStrip::ApplyReport(const DownloadReport& report)
{
    // Dealt with before itemFor, so that cancelling a download the strip never showed does not
    // make a cell for it. A kept file is skipped, as it leaves only by its close button.
    if (report.canceled) {
        const auto found = std::find_if(m_items.begin(), m_items.end(),
            [&](const Item& item) { return item.id == report.id && item.stage != DownloadStage::Kept; });
        if (found != m_items.end())
            removeItem(found->cell);
        changed();
        return;
    }
    // The reference points into m_items and holds only until an item is added or erased; showItem
    // and changed do neither.
    Item& item = itemFor(report.id, report.path);
    // A kept file has been rated already; a late report of it changes nothing.
    if (item.stage != DownloadStage::Kept) {
        item.stage = report.stage;
        item.receivedBytes = report.receivedBytes;
        item.totalBytes = report.totalBytes;
        item.failure = report.failure;
        // A report without a path must not wipe the name already shown.
        if (!report.path.empty())
            item.path = report.path;
    }
    showItem(item);
    changed();
}

void TDownloadStrip::ShowKept(const std::string& path)
{
    // If the linger has already removed the finished item, nothing matches and a new one is made
    // with id 0.
    auto found = std::find_if(m_items.begin(), m_items.end(),
        [&](const Item& item) { return item.path == path && item.stage == DownloadStage::Finished; });
    Item& item = found != m_items.end() ? *found : itemFor(0, path);
    item.stage = DownloadStage::Kept;
    showItem(item);
    changed();
}

void TDownloadStrip::AskMultipleDownloads(const std::string& host)
{
    const QString text = Widen(host) + QStringLiteral(" 想要下载多个文件");
    // 380 - 2 * (56 + 4) leaves 260 pixels for the text, as each answer button takes its own width
    // and one gap of the row.
    m_questionLabel->setText(m_questionLabel->fontMetrics().elidedText(
        text, Qt::ElideMiddle, kQuestionWidth - 2 * (kAnswerButtonWidth + 4)));
    m_questionLabel->setToolTip(text);
    // The label's own text may be elided, so the full wording is kept here, where QuestionText
    // reads it back.
    m_questionLabel->setAccessibleName(text);
    m_question->show();
    changed();
}

void TDownloadStrip::WithdrawQuestion()
{
    m_question->hide();
    changed();
}

QString TDownloadStrip::QuestionText() const
{
    // isHidden looks at the question's own flag; isVisible would also be false whenever the window
    // is not on screen.
    return m_question->isHidden() ? QString() : m_questionLabel->accessibleName();
}

void TDownloadStrip::answer(bool allow)
{
    // Hidden before the callback runs, so that a question asked from within it would stay up.
    m_question->hide();
    changed();
    if (QuestionAnswered)
        QuestionAnswered(allow);
}

QString TDownloadStrip::Text() const
{
    QStringList lines;
    for (const Item& item : m_items) {
        lines << Widen(
            DownloadStripText(fileNameOf(item.path), item.stage, item.receivedBytes, item.totalBytes, item.failure));
    }
    return lines.join(QLatin1Char('\n'));
}

TDownloadStrip::Item& TDownloadStrip::itemFor(uint32_t id, const std::string& path)
{
    // Id 0 stands for no number and is never searched for: two items known only by path would
    // otherwise be taken for one.
    if (id != 0) {
        const auto found
            = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.id == id; });
        if (found != m_items.end())
            return *found;
    }
    Item item;
    item.id = id;
    item.path = path;
    // The widgets are made before the push because the vector stores a copy of the item, pointers
    // included.
    makeCell(item);
    m_items.push_back(item);
    return m_items.back();
}

void TDownloadStrip::makeCell(Item& item)
{
    item.cell = new QWidget(this);
    item.cell->setFixedWidth(kCellWidth);
    auto* column = new QVBoxLayout(item.cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    item.label = new QLabel(item.cell);
    item.label->setTextFormat(Qt::PlainText);
    // Ignored leaves the text's own width out of the layout, so a long name gets just the space
    // the buttons leave.
    item.label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(item.label, 1);
    item.folderButton = new QPushButton(QStringLiteral("打开文件夹"), item.cell);
    item.folderButton->setFocusPolicy(Qt::NoFocus);
    item.folderButton->setFixedWidth(kFolderButtonWidth);
    item.folderButton->hide();
    row->addWidget(item.folderButton);
    item.closeButton = new QToolButton(item.cell);
    item.closeButton->setText(QStringLiteral("×"));
    item.closeButton->setAccessibleName(QStringLiteral("关闭"));
    item.closeButton->setFocusPolicy(Qt::NoFocus);
    item.closeButton->setAutoRaise(true);
    item.closeButton->setFixedWidth(kCloseButtonWidth);
    item.closeButton->hide();
    row->addWidget(item.closeButton);
    column->addLayout(row);
    item.bar = new QProgressBar(item.cell);
    item.bar->setTextVisible(false);
    item.bar->setFixedHeight(kBarHeight);
    item.bar->setFocusPolicy(Qt::NoFocus);
    column->addWidget(item.bar);
    // The cast relies on the constructor having given the strip a QHBoxLayout. Cells are appended,
    // so the newest stands rightmost.
    static_cast<QHBoxLayout*>(layout())->addWidget(item.cell);

    // The handlers keep the cell, not the item: the vector moves its items as it grows or loses
    // one, while the cell's address stays the same.
    QWidget* cell = item.cell;
    connect(item.folderButton, &QPushButton::clicked, this, [this, cell] {
        const auto found
            = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.cell == cell; });
        if (found != m_items.end() && OpenFolder)
            OpenFolder(folderOf(found->path));
    });
    connect(item.closeButton, &QToolButton::clicked, this, [this, cell] {
        removeItem(cell);
        changed();
    });
}

void TDownloadStrip::showItem(Item& item)
{
    const QString text = Widen(
        DownloadStripText(fileNameOf(item.path), item.stage, item.receivedBytes, item.totalBytes, item.failure));
    item.label->setToolTip(text);
    item.label->setAccessibleName(text);
    const bool kept = item.stage == DownloadStage::Kept;
    item.folderButton->setVisible(kept);
    item.closeButton->setVisible(kept);
    // The label has the cell's width less the buttons beside it.
    int room = kCellWidth;
    // The 8 is two gaps of the row's spacing of 4, so a kept file's name gets 300 - 118 = 182
    // pixels.
    if (kept)
        room -= kFolderButtonWidth + kCloseButtonWidth + 8;
    item.label->setText(item.label->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    item.label->setStyleSheet(item.stage == DownloadStage::Failed ? QStringLiteral("color: #b3261e;") : QString());

    const int percent = DownloadPercent(item.receivedBytes, item.totalBytes);
    item.bar->setVisible(item.stage == DownloadStage::Running || item.stage == DownloadStage::Finished);
    // A finished download fills its bar whatever its byte counts, so one of unknown length does
    // not go on looking busy.
    if (item.stage == DownloadStage::Finished) {
        item.bar->setRange(0, 100);
        item.bar->setValue(100);
    } else if (percent < 0) {
        item.bar->setRange(0, 0); // length unknown: the bar only says it is busy
    } else {
        item.bar->setRange(0, 100);
        item.bar->setValue(percent);
    }
}

void TDownloadStrip::removeItem(QWidget* cell)
{
    const auto found
        = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.cell == cell; });
    if (found == m_items.end())
        return;
    m_items.erase(found);
    // Hidden at once so that it takes no room when the strip is next measured. The deletion waits
    // for the event loop, because the click being handled may come from a button inside this very
    // cell.
    cell->hide();
    cell->deleteLater();
}

void TDownloadStrip::lingerEnded()
{
    // The cells are gathered first, since removeItem erases from the vector and would invalidate
    // the loop over it. Kept files are passed over.
    std::vector<QWidget*> gone;
    for (const Item& item : m_items) {
        if (item.stage == DownloadStage::Finished || item.stage == DownloadStage::Failed)
            gone.push_back(item.cell);
    }
    for (QWidget* cell : gone)
        removeItem(cell);
    changed();
}

void TDownloadStrip::changed()
{
    setAccessibleDescription(Text());
    const bool running
        = std::any_of(m_items.begin(), m_items.end(), [](const Item& item) { return !ended(item.stage); });
    const bool lingering = std::any_of(m_items.begin(), m_items.end(),
        [](const Item& item) { return item.stage == DownloadStage::Finished || item.stage == DownloadStage::Failed; });
    // One running download holds back the removal of all the ended ones. A timer already under way
    // is left alone, so a change during the stay does not prolong it; a new download stops it, and
    // the full 4000 ms start again after that one ends.
    if (running || !lingering)
        LingerTimer->stop();
    else if (!LingerTimer->isActive())
        LingerTimer->start();
    // An open question keeps the strip up even with no download in it.
    if (m_items.empty() && m_question->isHidden()) {
        hide();
        return;
    }
    place();
    show();
    raise();
}

void TDownloadStrip::place()
{
    QWidget* window = parentWidget();
    // The newest downloads that fit in the window's width are shown, the others counted.
    int room = window->width() - 2 * kStripMargin + kCellSpacing;
    if (!m_question->isHidden())
        room -= kQuestionWidth + kCellSpacing;
    int fit = room / (kCellWidth + kCellSpacing);
    if (static_cast<int>(m_items.size()) > fit)
        fit = (room - kMoreWidth - kCellSpacing) / (kCellWidth + kCellSpacing);
    // A narrow window can bring the figure to zero or below. Without a question one download is
    // shown even so; beside a question all of them may be merely counted.
    fit = std::max(fit, m_question->isHidden() ? 1 : 0);
    const int hidden = std::max(0, static_cast<int>(m_items.size()) - fit);
    // The newest are at the end of the vector, so the first ones are those left out.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        m_items[static_cast<size_t>(i)].cell->setVisible(i >= hidden);
    m_more->setVisible(hidden > 0);
    m_more->setText(QStringLiteral("+%1").arg(hidden));
    m_more->setAccessibleName(QStringLiteral("另有 %1 个下载").arg(hidden));
    // Takes in the cells just shown or hidden, so that sizeHint measures the present set.
    layout()->activate();
    const QSize wanted = sizeHint();
    const int width = std::min(wanted.width(), window->width());
    setGeometry(0, window->height() - wanted.height(), width, wanted.height());
}

bool TDownloadStrip::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden strip needs no placing here, as changed places it before showing it. The event is
    // only observed and still reaches the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}
