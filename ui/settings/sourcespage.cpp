// The Sources page of the settings window.
#include "ui/settings/sourcespage.h"

#include "server/feedfetcher.h"
#include "server/feedparser.h"
#include "server/usersourcefinders.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each list line stores its source id under this role; reload and switched find lines by it,
// because a line's row and text change between reloads.
constexpr int kIdRole = Qt::UserRole;

// Starts from the summary and adds the update age only for a source that is on. For a source that
// is off, the summary and age are dropped for "label: off" and no read failure is shown, but
// problems are still added. For example, off with problems ["x"] gives "label: off\n    x".
QString lineText(const SourceStatus &s, const QDateTime &now)
{
    QString text = sourceSummary(s);
    if (const QString updated = sourceUpdated(s.updated, now); s.enabled && !updated.isEmpty())
        text += QStringLiteral(", ") + updated;
    if (!s.enabled)
        text = s.label + QStringLiteral(": off");
    else if (!s.failure.isEmpty())
        text += QStringLiteral("\n    Cannot be read: ") + s.failure;
    for (const QString &p : s.problems)
        text += QStringLiteral("\n    ") + p;
    return text;
}

// Sets the name and description that assistive tools read for the widget.
void describe(QWidget *w, const QString &name, const QString &description)
{
    w->setAccessibleName(name);
    w->setAccessibleDescription(description);
}

// A missing key gives an empty array here. An exact match already in the array returns without
// writing, so adding the same feed twice keeps one entry. The comparison is on the exact text, so
// two spellings of one address are kept apart.
void appendTo(SourceSettings &s, const char *key, const QString &value)
{
    QJsonArray a = s.extra.value(QLatin1String(key)).toArray();
    for (const QJsonValue &v : a)
        if (v.toString() == value)
            return;
    a.append(value);
    s.extra.insert(QLatin1String(key), a);
}

} // namespace

// Options may bring their own choosers; an empty one falls back to a file dialog that starts in
// the home folder.
SourcesPage::SourcesPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("sourcesPage"));
    if (!m_options.chooseFolder)
        m_options.chooseFolder = [](QWidget *parent) {
            return QFileDialog::getExistingDirectory(
                parent, QStringLiteral("Address book folder"), QDir::homePath());
        };
    if (!m_options.chooseListFile)
        m_options.chooseListFile = [](QWidget *parent) {
            return QFileDialog::getOpenFileName(parent, QStringLiteral("Feed list"), QDir::homePath(),
                QStringLiteral("OPML files (*.opml *.xml);;All files (*)"));
        };

    auto *layout = new QVBoxLayout(this);
    auto *intro
        = new QLabel(QStringLiteral("What your own search server reads on this computer. Switch a source off "
                                    "to take its results out; changes here apply at once."),
            this);
    intro->setProperty("role", QStringLiteral("note"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstSources"));
    m_list->setWordWrap(true);
    // Only one current line exists, which is the one reload puts back by id.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    describe(m_list, QStringLiteral("Sources"),
        QStringLiteral("One line per source with its state; Space switches the selected source on or off."));
    layout->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    m_addFeedButton = new QPushButton(QStringLiteral("Add &feed\u2026"), this);
    m_addFeedButton->setObjectName(QStringLiteral("cmdAddFeed"));
    describe(m_addFeedButton, QStringLiteral("Add feed"),
        QStringLiteral("Add a feed address or an OPML list of feeds; it is tested before it is kept."));
    m_addFolderButton = new QPushButton(QStringLiteral("Add &address book folder\u2026"), this);
    m_addFolderButton->setObjectName(QStringLiteral("cmdAddBookFolder"));
    describe(m_addFolderButton, QStringLiteral("Add address book folder"),
        QStringLiteral("Add a folder of vCard files for people searches."));
    m_refresh = new QPushButton(QStringLiteral("&Refresh now"), this);
    m_refresh->setObjectName(QStringLiteral("cmdRefreshSources"));
    describe(m_refresh, QStringLiteral("Refresh now"),
        QStringLiteral("Read every source and fetch every feed now."));
    buttons->addWidget(m_addFeedButton);
    buttons->addWidget(m_addFolderButton);
    buttons->addStretch(1);
    buttons->addWidget(m_refresh);
    layout->addLayout(buttons);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("barSourcesRefresh"));
    m_progress->setVisible(false);
    describe(m_progress, QStringLiteral("Refresh progress"), QStringLiteral("Sources read so far."));
    layout->addWidget(m_progress);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblSourcesNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    setTabOrder(m_list, m_addFeedButton);
    setTabOrder(m_addFeedButton, m_addFolderButton);
    setTabOrder(m_addFolderButton, m_refresh);

    // itemChanged also fires when a line's text or check state is set in code, which is why reload
    // blocks the list's signals while it writes them.
    connect(m_list, &QListWidget::itemChanged, this, &SourcesPage::switched);
    connect(m_addFeedButton, &QPushButton::clicked, this, &SourcesPage::addFeed);
    connect(m_addFolderButton, &QPushButton::clicked, this, &SourcesPage::addBookFolder);
    connect(m_refresh, &QPushButton::clicked, this, &SourcesPage::refreshNow);
    // The server rewrites its report as it reads: the page follows while it is shown.
    m_poll.setInterval(1000);
    // The timer runs only between showEvent and hideEvent, so a hidden page reads no files.
    connect(&m_poll, &QTimer::timeout, this, &SourcesPage::reload);
}

SourcesPage::~SourcesPage() = default;

QString SourcesPage::settingsPath() const
{
    // An empty path in Options means the path that sourceSettingsPath() gives; reportPath below
    // does the same with the report.
    return m_options.settingsPath.isEmpty() ? sourceSettingsPath() : m_options.settingsPath;
}

QString SourcesPage::reportPath() const
{
    return m_options.reportPath.isEmpty() ? defaultSourcesReportPath() : m_options.reportPath;
}

// The reload comes first so the page is current at once and not only at the first tick a second
// later.
void SourcesPage::showEvent(QShowEvent *event)
{
    reload();
    m_poll.start();
    QWidget::showEvent(event);
}

void SourcesPage::hideEvent(QHideEvent *event)
{
    m_poll.stop();
    QWidget::hideEvent(event);
}

// The report supplies the lines and their states, while the settings file decides whether each is
// checked. A switch therefore shows at once, even before the server rewrites its report.
void SourcesPage::reload()
{
    const SourcesReport report = readSourcesReport(reportPath());
    const SourceSettings settings = readSourceSettings(settingsPath());
    // Without the blocker, setCheckState below would call switched, which writes the settings and
    // calls reload again.
    const QSignalBlocker quiet(m_list);
    // The selection is kept by id and not by row, because lines may be added or dropped before it
    // is put back.
    const QString current
        = m_list->currentItem() ? m_list->currentItem()->data(kIdRole).toString() : QString();
    // Lines are updated in place, so that the selection and the keyboard focus stay where they are.
    QStringList ids;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const SourceStatus &s : report.sources) {
        ids += s.id;
        QListWidgetItem *item = nullptr;
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->data(kIdRole).toString() == s.id)
                item = m_list->item(i);
        if (!item) {
            item = new QListWidgetItem(m_list);
            item->setData(kIdRole, s.id);
            // Without ItemIsEditable the text cannot be edited, so the check box is the only thing
            // the user changes on a line.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        SourceStatus shown = s;
        shown.enabled = settings.isEnabled(s.id);
        const QString text = lineText(shown, now);
        item->setText(text);
        item->setData(Qt::AccessibleTextRole, text);
        item->setCheckState(shown.enabled ? Qt::Checked : Qt::Unchecked);
    }
    // Going from the end keeps takeItem from shifting the rows still to be checked.
    for (int i = m_list->count() - 1; i >= 0; --i)
        if (!ids.contains(m_list->item(i)->data(kIdRole).toString()))
            delete m_list->takeItem(i);
    // When the selected source has left the report, no row is made current.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kIdRole).toString() == current)
            m_list->setCurrentRow(i);
    // The empty-list note is set only over an empty note, so it never hides a message from say.
    if (m_list->count() == 0 && m_note->text().isEmpty())
        m_note->setText(
            QStringLiteral("No source yet: the search server lists what it finds here once it runs."));

    // The bar shows the server's progress while it reads, and a refresh asked here until the
    // server has taken it up and finished.
    const bool waiting = !m_refreshAsked.isEmpty()
        && (!report.written.isValid()
            || report.written < QDateTime::fromString(m_refreshAsked, Qt::ISODateWithMs));
    // There are three states. While the server reads, the bar shows done of total. While a refresh
    // asked here is still waiting, it shows a busy bar. Otherwise it is hidden. A report written
    // two seconds before the request still counts as waiting, as does one with no valid written
    // time.
    if (report.refreshing) {
        // qMax keeps a total of 0 from giving the range 0..0, which would show a busy bar and not
        // an empty one.
        m_progress->setRange(0, qMax(1, report.total));
        m_progress->setValue(report.done);
        m_progress->setVisible(true);
    } else if (waiting) {
        // A range of 0..0 makes QProgressBar show its busy indicator.
        m_progress->setRange(0, 0);
        m_progress->setVisible(true);
    } else {
        m_progress->setVisible(false);
        // The finished message is said once, after which the request is forgotten.
        if (!m_refreshAsked.isEmpty()) {
            m_refreshAsked.clear();
            say(QStringLiteral("Every source was read."));
        }
    }
}

// Each edit is a read, change and write of the settings file, and it returns true only when the
// write succeeded. Both kinds of failure leave a message in the note, and callers reload either
// way.
bool SourcesPage::change(const std::function<void(SourceSettings &)> &edit)
{
    QString why;
    SourceSettings s = readSourceSettings(settingsPath(), &why);
    if (!why.isEmpty()) {
        // Never replace a file that could not be read: it may hold choices worth keeping.
        say(QStringLiteral("The source settings cannot be read (%1): nothing was changed.").arg(why));
        return false;
    }
    // The edit is made to a copy just read from disk, so choices written elsewhere since the last
    // reload are kept.
    edit(s);
    if (!writeSourceSettings(settingsPath(), s, &why)) {
        say(QStringLiteral("The source settings cannot be written: %1").arg(why));
        return false;
    }
    return true;
}

// The id is first removed and then added again only when off. This keeps it at most once in the
// disabled list, however often it is switched.
void SourcesPage::switched(QListWidgetItem *item)
{
    const QString id = item->data(kIdRole).toString();
    const bool on = item->checkState() == Qt::Checked;
    if (change([&](SourceSettings &s) {
            s.disabled.removeAll(id);
            if (!on)
                s.disabled += id;
        }))
        say(on ? QStringLiteral("Switched on: its results come back after the next read.")
               : QStringLiteral("Switched off: its results leave the index."));
    // When the write failed, this reload sets the check box back to what the file still says.
    reload();
}

// A second click brings the open dialog to the front, so only one Add feed dialog is open at a
// time. The dialog deletes itself when closed.
void SourcesPage::addFeed()
{
    if (m_addFeed) {
        m_addFeed->raise();
        m_addFeed->activateWindow();
        return;
    }
    m_addFeed = new AddFeedDialog(m_options.chooseListFile, this);
    m_addFeed->setAttribute(Qt::WA_DeleteOnClose);
    // feedChosen carries either an address or a file, with the other left empty, and only the
    // non-empty one is appended under its key.
    connect(m_addFeed, &AddFeedDialog::feedChosen, this, [this](const QString &address, const QString &file) {
        const bool kept = change([&](SourceSettings &s) {
            if (!address.isEmpty())
                appendTo(s, server::kAddedFeedsKey, address);
            if (!file.isEmpty())
                appendTo(s, server::kAddedFeedListsKey, file);
        });
        if (kept)
            say(QStringLiteral("Added %1: the server fetches it now.")
                    .arg(address.isEmpty() ? file : address));
        reload();
    });
    // open() returns at once, so the outcome arrives only through feedChosen.
    m_addFeed->open();
}

void SourcesPage::addBookFolder()
{
    // An empty folder means the chooser was cancelled, and nothing is said.
    const QString folder = m_options.chooseFolder(this);
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir())
        return say(QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(folder)));
    if (change(
            [&](SourceSettings &s) { appendTo(s, server::kAddedBookFoldersKey, QDir::cleanPath(folder)); }))
        say(QStringLiteral("Added %1: its vCards answer people searches.")
                .arg(QDir::toNativeSeparators(folder)));
    reload();
}

// The request time goes into the settings as UTC ISO text with milliseconds, and the same text is
// kept for reload to compare with the report's written time.
void SourcesPage::refreshNow()
{
    const QString asked = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!change([&](SourceSettings &s) { s.refreshRequested = asked; }))
        return;
    // This is set only after the write succeeded, so a refused request shows no waiting bar.
    m_refreshAsked = asked;
    say(QStringLiteral("Refreshing\u2026"));
    reload();
}

// Setting the accessible name as well lets assistive tools read the new message.
void SourcesPage::say(const QString &text)
{
    m_note->setText(text);
    m_note->setAccessibleName(text);
}

AddFeedDialog::AddFeedDialog(std::function<QString(QWidget *)> chooseListFile, QWidget *parent)
    : QDialog(parent)
    , m_chooseListFile(std::move(chooseListFile))
{
    setObjectName(QStringLiteral("dlgAddFeed"));
    setWindowTitle(QStringLiteral("Add feed"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Feed &address or OPML file:"), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("txtFeedAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://example.org/feed.xml"));
    label->setBuddy(m_address);
    describe(m_address, QStringLiteral("Feed address or OPML file"),
        QStringLiteral("An http or https address of a feed, or the path of an OPML file listing feeds."));
    m_choose = new QPushButton(QStringLiteral("&Choose OPML file\u2026"), this);
    m_choose->setObjectName(QStringLiteral("cmdChooseFeedList"));
    describe(m_choose, QStringLiteral("Choose OPML file"), QStringLiteral("Pick a file that lists feeds."));
    auto *row = new QHBoxLayout;
    row->addWidget(m_address, 1);
    row->addWidget(m_choose);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblFeedTest"));
    m_result->setTextFormat(Qt::PlainText); // a server's answer is outside input
    m_result->setWordWrap(true);
    m_add = new QPushButton(QStringLiteral("Test and add"), this);
    m_add->setObjectName(QStringLiteral("cmdAddFeedOk"));
    m_add->setDefault(true);
    describe(m_add, QStringLiteral("Test and add"),
        QStringLiteral("Fetches the feed or reads the file, and keeps it when it works."));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdAddFeedCancel"));
    describe(m_cancel, QStringLiteral("Cancel"), QStringLiteral("Add nothing."));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_cancel);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    server::FetchLimits limits;
    // A test fetch that has not finished after 20 seconds in all ends as a failure reported
    // through fetched.
    limits.totalTimeoutMs = 20000;
    m_fetcher = new server::FeedFetcher(limits, server::gadgetProxyFor, this);
    connect(m_fetcher, &server::FeedFetcher::fetched, this, &AddFeedDialog::fetched);
    connect(m_add, &QPushButton::clicked, this, &AddFeedDialog::test);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const QString file = m_chooseListFile(this);
        if (!file.isEmpty())
            m_address->setText(QDir::toNativeSeparators(file));
    });
    // Editing the address during a test cancels that test and re-enables the button. Clearing
    // m_testing also makes fetched ignore any late result for it.
    connect(m_address, &QLineEdit::textChanged, this, [this] {
        if (!m_testing.isEmpty()) {
            m_fetcher->cancel(m_testing);
            m_testing.clear();
            m_add->setEnabled(true);
        }
    });
}

AddFeedDialog::~AddFeedDialog() = default;

// Returns the text now shown in the result label: the last refusal or "Testing…".
QString AddFeedDialog::message() const
{
    return m_result->text();
}

// Every refusal ends a test, so the button disabled during the test comes back, and focus returns
// to the address for correction.
void AddFeedDialog::refuse(const QString &text)
{
    m_result->setText(text);
    m_result->setAccessibleName(text);
    m_add->setEnabled(true);
    m_address->setFocus();
}

void AddFeedDialog::test()
{
    const QString text = m_address->text().trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("Type a feed address or choose an OPML file."));
    // Only "~/" is expanded, with mid(1) keeping the slash: "~/feeds.opml" becomes the home path
    // followed by "/feeds.opml".
    const QString path = text.startsWith(QLatin1String("~/")) ? QDir::homePath() + text.mid(1) : text;
    // Any absolute path is taken as an OPML file. A relative path falls through to the address
    // check and is refused there, since it has no http scheme.
    if (QDir::isAbsolutePath(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return refuse(
                QStringLiteral("Not added: %1 cannot be read.").arg(QDir::toNativeSeparators(path)));
        QString why;
        // At most 16 MiB is read, so a longer file is parsed only up to that many bytes.
        const QStringList urls = server::opmlFeedUrls(f.read(16 * 1024 * 1024), &why);
        if (urls.isEmpty())
            return refuse(QStringLiteral("Not added: %1")
                              .arg(why.isEmpty() ? QStringLiteral("the file lists no feeds") : why));
        // The absolute path is stored, so the entry does not depend on the current folder.
        emit feedChosen(QString(), QFileInfo(path).absoluteFilePath());
        accept();
        return;
    }
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return refuse(QStringLiteral("Not added: a feed address starts with http:// or https://, for example "
                                     "https://example.org/feed.xml."));
    // fetched accepts only a result whose url equals this text, and that also marks a test as
    // running.
    m_testing = text;
    m_add->setEnabled(false);
    m_result->setText(QStringLiteral("Testing\u2026"));
    m_fetcher->fetch({ text, {}, {} });
}

void AddFeedDialog::fetched(const server::FetchResult &result)
{
    // Results of cancelled or earlier tests carry another url, or arrive once m_testing is empty,
    // and are dropped.
    if (result.url != m_testing)
        return;
    m_testing.clear();
    if (result.outcome == server::FetchResult::Outcome::Failed)
        return refuse(QStringLiteral("Not added: %1").arg(result.error));
    // A fetch that succeeded still has to parse as a feed before the address is kept.
    const server::FeedParse parse = server::parseFeedDocument(result.body);
    if (!parse.error.isEmpty())
        return refuse(QStringLiteral("Not added: %1").arg(parse.error));
    emit feedChosen(result.url, QString());
    accept();
}
