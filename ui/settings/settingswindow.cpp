// The settings window: fields filled from the store on opening, checked and written on Save.
#include "ui/settings/settingswindow.h"

#include "dialup/dialupservice.h"
#include "downloader/downloadersetup.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/savefile.h"
#include "search/mirror.h"
#include "settings/moxabelregistry.h"
#include "settings/proxysettings.h"
#include "settings/sourcesettings.h"
#include "ui/settings/sourcespage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

// A settings dialog that loads stored values into its General page each time it opens, lets the
// user test the search server, the proxy and the web search engine, and writes only what changed
// when Save is pressed. openWindow fills the fields and keeps the loaded values in m_loaded, the
// baseline every later comparison uses. Each Test records the values it tried and its outcome, and
// edits that change those values drop the record. save checks every field first, gathers the
// changes, and hands them to askThenWrite, which asks one Yes/No question per untested setting
// before write stores the result.
Q_LOGGING_CATEGORY(lcSettingsWindow, "trawlix.settingswindow")

namespace {

// Section names in the store: readValues reads each key under the same section that save writes it
// to, so a key moved to another section in one place would no longer be found.
const QString kGeneral = QStringLiteral("General");
const QString kInternet = QStringLiteral("Internet");

// The gadget's own colours: green text on the dark skin.
const char kLook[] = R"(
QDialog, QFileDialog, QTabWidget::pane { background: #0c1014; }
QMessageBox, QFileDialog, QTabWidget::pane { border: 1px solid #2a8a40; }
QTabBar::tab { background: #142018; color: #3cf05a; border: 1px solid #2a8a40; padding: 3px 12px; }
QTabBar::tab:selected { background: #1f6a30; color: #8cff9c; }
QAbstractItemView { background: #000000; color: #3cf05a; selection-background-color: #1f6a30; }
QLabel, QCheckBox { color: #3cf05a; }
QLabel[role="note"] { color: #2a9c3e; }
QLabel#lblErr { color: #ff7058; }
QLineEdit, QComboBox { background: #000000; color: #3cf05a; border: 1px solid #1f6a30;
  selection-background-color: #1f6a30; padding: 2px; }
QLineEdit:read-only { color: #2a9c3e; }
QPushButton { background: #142018; color: #3cf05a; border: 1px solid #2a8a40; padding: 3px 12px; }
QPushButton:focus, QLineEdit:focus, QComboBox:focus, QCheckBox:focus { border: 1px solid #8cff9c; }
QPushButton:pressed { background: #1f6a30; }
)";

// The "role" property picks up the QLabel[role="note"] rule in kLook, and plain text shows the
// note exactly as written.
QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("note"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The object name does two jobs: it identifies the label, and "lblErr" also matches the
// QLabel#lblErr rule in kLook, which is what makes the error text red.
QLabel *resultLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // a server's message is outside input
    label->setWordWrap(true);
    return label;
}

// Names and descriptions for screen readers, and the explanation a sighted user reads below it.
void describe(QWidget *control, const QString &name, const QString &description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// A Test the server (and the proxy it went through) answered.
bool answered(const std::optional<ServerCheck::Outcome> &outcome)
{
    // An empty optional compares unequal to both outcomes, so a Test that never ran counts as not
    // answered.
    return outcome == ServerCheck::Outcome::ResultsPage || outcome == ServerCheck::Outcome::ServerMessage;
}

// A failure needs an outcome, so a Test that never ran is neither answered nor failed.
// untestedQuestions relies on this to tell "not tried" apart from "tried and failed".
bool failed(const std::optional<ServerCheck::Outcome> &outcome)
{
    return outcome && !answered(outcome);
}

// Why a typed web search engine address cannot be used; nothing for a usable one or none.
std::optional<QString> engineProblem(const QString &text)
{
    // An empty address means no engine and is accepted.
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing makes malformed text invalid instead of repairing it. For example,
    // "localhost:8888" parses with the scheme "localhost" and no host, so it is refused below.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QStringLiteral("The web search engine must be an http:// or https:// address, for example "
                              "http://localhost:8888.");
    return std::nullopt;
}

} // namespace

// Builds both pages and connects every signal once. The fields stay empty or at their defaults
// until openWindow loads the store.
SettingsWindow::SettingsWindow(Sources sources, QWidget *parent)
    : QDialog(parent)
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Trawlix Settings"));
    // The window is modeless, so the gadget stays usable while it is open; openWindow raises a
    // window that is already showing instead of refilling it.
    setModal(false);
    // A style sheet set on the dialog cascades to its children, including the file dialog and
    // message boxes parented to it.
    setStyleSheet(QString::fromLatin1(kLook));
    // Wide enough that every explanation fits in a line or two.
    setMinimumWidth(720);

    // Under the tabs come the error label and the Save/Cancel row, so both stay in view on either
    // page.
    auto *page = new QVBoxLayout(this);
    // Two pages: the gadget's own settings, written by Save, and the search server's sources,
    // whose changes apply at once.
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabSettings"));
    page->addWidget(tabs);
    auto *general = new QWidget(tabs);
    auto *grid = new QGridLayout(general);
    // Only column 1, the fields, takes extra width; the headings in column 0 and the buttons in
    // column 2 keep their natural size.
    grid->setColumnStretch(1, 1);
    tabs->addTab(general, QStringLiteral("&General"));
    // The page gets the two file paths exactly as given in m_sources; the other two members are
    // value-initialised.
    m_sourcesPage = new SourcesPage({m_sources.sourceSettingsFile, m_sources.sourcesReportFile, {}, {}}, tabs);
    tabs->addTab(m_sourcesPage, QStringLiteral("Sou&rces"));
    tabs->setAccessibleName(QStringLiteral("Settings pages"));
    // The tab bar is the one stop that switches pages (arrow keys, Alt+G, Alt+R).
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::TabFocus);
    tabs->tabBar()->setAccessibleName(QStringLiteral("Settings pages"));
    tabs->tabBar()->setAccessibleDescription(
        QStringLiteral("General: the gadget's settings, written by Save. Sources: what the search server reads."));
    // row is the grid row the next control goes into. heading puts its label in column 0 without
    // moving row, the field shares that row, and note puts its text on the row below and then
    // steps past it. For example, with row at 0 the heading and field land in row 0, the note in
    // row 1, and row ends at 2.
    int row = 0;
    auto heading = [&](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, this);
        // The buddy makes the label's & shortcut, such as Alt+S, move focus to the field.
        label->setBuddy(buddy);
        grid->addWidget(label, row, 0, Qt::AlignTop);
    };
    auto note = [&](const QString &text) {
        grid->addWidget(noteLabel(text, this), ++row, 1, 1, 2);
        ++row;
    };

    // Search server.
    m_city = new QComboBox(this);
    m_city->setObjectName(QStringLiteral("cboMirrorCity"));
    m_testMirror = new QPushButton(QStringLiteral("Test"), this);
    m_testMirror->setObjectName(QStringLiteral("cmdTestMirror"));
    heading(QStringLiteral("&Search server"), m_city);
    grid->addWidget(m_city, row, 1);
    grid->addWidget(m_testMirror, row, 2);
    // One text serves both as the screen reader description and as the visible note, so the two
    // always say the same thing.
    const QString cityNote = QStringLiteral("The city whose server answers your searches.");
    describe(m_city, QStringLiteral("Search server"), cityNote);
    describe(m_testMirror, QStringLiteral("Test the search server"),
        QStringLiteral("Sends one search to the chosen server and says whether a results page came back."));
    note(cityNote);

    // The row for a server the mirror list lacks. otherServerToggled shows it only while the last
    // combo item is chosen.
    m_otherRow = new QWidget(this);
    auto *otherLayout = new QHBoxLayout(m_otherRow);
    // Zero margins line these fields up with the single fields in the rows above and below.
    otherLayout->setContentsMargins(0, 0, 0, 0);
    m_otherCity = new QLineEdit(m_otherRow);
    m_otherCity->setObjectName(QStringLiteral("txtOtherCity"));
    m_otherCity->setPlaceholderText(QStringLiteral("City"));
    m_otherUrl = new QLineEdit(m_otherRow);
    m_otherUrl->setObjectName(QStringLiteral("txtOtherUrl"));
    m_otherUrl->setPlaceholderText(QStringLiteral("http://search.example.net/wp-bin"));
    otherLayout->addWidget(m_otherCity, 1);
    otherLayout->addWidget(m_otherUrl, 3);
    describe(m_otherCity, QStringLiteral("New server's city"),
        QStringLiteral("The name the new server is listed under."));
    describe(m_otherUrl, QStringLiteral("New server's address"),
        QStringLiteral("An http:// address with a host name, added to the mirror list on Save."));
    grid->addWidget(m_otherRow, row, 1, 1, 2);
    ++row;
    // Shows what the last server Test reported; valuesChanged clears it once the values it tested
    // change.
    m_mirrorResult = resultLabel(QStringLiteral("lblMirrorTest"), this);
    grid->addWidget(m_mirrorResult, row++, 1, 1, 2);

    // Proxy.
    m_proxyEnable = new QCheckBox(QStringLiteral("Use a &proxy"), this);
    m_proxyEnable->setObjectName(QStringLiteral("chkProxyEnable"));
    m_proxyServer = new QLineEdit(this);
    m_proxyServer->setObjectName(QStringLiteral("txtProxyServer"));
    m_proxyServer->setPlaceholderText(QStringLiteral("proxy.example.net:3128"));
    m_testProxy = new QPushButton(QStringLiteral("Test"), this);
    m_testProxy->setObjectName(QStringLiteral("cmdTestProxy"));
    // The check box stands in column 0 in place of a heading label.
    grid->addWidget(m_proxyEnable, row, 0);
    grid->addWidget(m_proxyServer, row, 1);
    grid->addWidget(m_testProxy, row, 2);
    const QString proxyNote = QStringLiteral(
        "Send searches through this proxy, written as host:port (port 8080 when none is given).");
    describe(m_proxyEnable, QStringLiteral("Use a proxy"), proxyNote);
    describe(m_proxyServer, QStringLiteral("Proxy host and port"), proxyNote);
    describe(m_testProxy, QStringLiteral("Test the proxy"),
        QStringLiteral("Sends one search to the chosen server through the proxy and says whether a results "
                       "page came back."));
    note(proxyNote);
    m_proxyResult = resultLabel(QStringLiteral("lblProxyTest"), this);
    grid->addWidget(m_proxyResult, row++, 1, 1, 2);

    // Sounds.
    m_sounds = new QCheckBox(QStringLiteral("S&ounds"), this);
    m_sounds->setObjectName(QStringLiteral("chkGadgetSounds"));
    grid->addWidget(m_sounds, row, 0, 1, 2);
    const QString soundNote
        = QStringLiteral("Play the gadget's sounds when you search, open, save or switch types.");
    describe(m_sounds, QStringLiteral("Sounds"), soundNote);
    note(soundNote);

    // Dial-up.
    m_autoConnect = new QCheckBox(QStringLiteral("&Connect before searching"), this);
    m_autoConnect->setObjectName(QStringLiteral("chkUseAutoConnect"));
    m_connection = new QComboBox(this);
    m_connection->setObjectName(QStringLiteral("cboConnectScript"));
    // The list starts with only the stored entry, from openWindow, and showEntries adds the rest
    // when the dial-up service lists them.
    grid->addWidget(m_autoConnect, row, 0);
    grid->addWidget(m_connection, row, 1, 1, 2);
    const QString connectNote
        = QStringLiteral("Open this network connection before each search, if no connection is up.");
    describe(m_autoConnect, QStringLiteral("Connect before searching"), connectNote);
    describe(m_connection, QStringLiteral("Connection to open"), connectNote);
    note(connectNote);
    // Says why the connection list is unavailable or empty; it is left blank when entries are
    // listed.
    m_connectionNote = resultLabel(QStringLiteral("lblConnections"), this);
    grid->addWidget(m_connectionNote, row++, 1, 1, 2);
    m_hangUp = new QCheckBox(QStringLiteral("&Hang up when Trawlix closes"), this);
    m_hangUp->setObjectName(QStringLiteral("chkAutoDisconnectFetch"));
    // Spans all three columns because nothing sits beside it.
    grid->addWidget(m_hangUp, row, 0, 1, 3);
    const QString hangUpNote = QStringLiteral("Close the connection Trawlix opened when the gadget exits.");
    describe(m_hangUp, QStringLiteral("Hang up when Trawlix closes"), hangUpNote);
    note(hangUpNote);

    // Web search engine: the search server passes web searches on to it after the user's own pages.
    m_engine = new QLineEdit(this);
    m_engine->setObjectName(QStringLiteral("txtWebEngine"));
    m_engine->setPlaceholderText(QStringLiteral("http://localhost:8888"));
    m_testEngine = new QPushButton(QStringLiteral("Test"), this);
    m_testEngine->setObjectName(QStringLiteral("cmdTestWebEngine"));
    heading(QStringLiteral("&Web search engine"), m_engine);
    grid->addWidget(m_engine, row, 1);
    grid->addWidget(m_testEngine, row, 2);
    const QString engineNote = QStringLiteral(
        "A SearXNG address. Web searches show your saved pages, bookmarks and history first, then its "
        "results; kids and product searches go to it too. Empty: nothing leaves this computer.");
    describe(m_engine, QStringLiteral("Web search engine"), engineNote);
    describe(m_testEngine, QStringLiteral("Test the web search engine"),
        QStringLiteral("Sends one search to the engine and says whether it answered."));
    note(engineNote);
    m_engineResult = resultLabel(QStringLiteral("lblWebEngineTest"), this);
    grid->addWidget(m_engineResult, row++, 1, 1, 2);

    // Downloads.
    auto *folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(0, 0, 0, 0);
    // The default folder is only the starting text; openWindow puts the stored folder here.
    m_downloads = new QLineEdit(m_sources.defaultDownloadFolder, this);
    m_downloads->setObjectName(QStringLiteral("txtDownloadFolder"));
    m_chooseFolder = new QPushButton(QStringLiteral("Choose\u2026"), this);
    m_chooseFolder->setObjectName(QStringLiteral("cmdChooseFolder"));
    folderRow->addWidget(m_downloads, 1);
    folderRow->addWidget(m_chooseFolder);
    m_openFolder = new QPushButton(QStringLiteral("Open folder"), this);
    m_openFolder->setObjectName(QStringLiteral("cmdOpenFolder"));
    heading(QStringLiteral("&Downloads"), m_downloads);
    // The path field and its Choose button share column 1 through a nested layout, and Open folder
    // takes column 2.
    grid->addLayout(folderRow, row, 1);
    grid->addWidget(m_openFolder, row, 2);
    const QString downloadNote
        = QStringLiteral("Where the downloader saves the pages you check-mark, one folder per site.");
    describe(m_downloads, QStringLiteral("Download folder"), downloadNote);
    describe(m_chooseFolder, QStringLiteral("Choose the download folder"), downloadNote);
    describe(m_openFolder, QStringLiteral("Open the download folder"), downloadNote);
    note(downloadNote);

    // The error label sits outside the tabs, so a refused Save is visible from either page.
    m_error = resultLabel(QStringLiteral("lblErr"), this);
    page->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("cmdSave"));
    // As the default button, Save is pressed by Enter in any field.
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    describe(
        m_save, QStringLiteral("Save"), QStringLiteral("Write the settings; the next search uses them."));
    describe(m_cancel, QStringLiteral("Cancel"), QStringLiteral("Close the window and change nothing."));
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    page->addLayout(buttons);

    // Top to bottom, as the page reads.
    const QList<QWidget *> order { m_city, m_otherCity, m_otherUrl, m_testMirror, m_proxyEnable,
        m_proxyServer, m_testProxy, m_sounds, m_autoConnect, m_connection, m_hangUp, m_engine, m_testEngine,
        m_downloads,
        m_chooseFolder, m_openFolder, m_save, m_cancel };
    // Starting at 1 links each widget to the next one: 18 widgets give 17 setTabOrder calls,
    // (city, otherCity) through (save, cancel).
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Two separate checkers let the server Test and the proxy Test run and be cancelled on their
    // own. Each result goes into its own Trial, which untestedQuestions reads at Save.
    m_mirrorCheck = new ServerCheck(this);
    m_proxyCheck = new ServerCheck(this);
    connect(m_mirrorCheck, &ServerCheck::finished, this,
        [this](ServerCheck::Outcome outcome, const QString &detail) {
            // The outcome is recorded before it is shown, because Save judges the Test by this
            // record, not by the label.
            m_mirrorTrial.outcome = outcome;
            say(m_mirrorResult, ServerCheck::describe(outcome, detail));
        });
    connect(m_proxyCheck, &ServerCheck::finished, this,
        [this](ServerCheck::Outcome outcome, const QString &detail) {
            m_proxyTrial.outcome = outcome;
            say(m_proxyResult, ServerCheck::describe(outcome, detail));
        });
    connect(m_testMirror, &QPushButton::clicked, this, [this] { testServer(false); });
    connect(m_testProxy, &QPushButton::clicked, this, [this] { testServer(true); });
    // Slots run in the order they were connected: the other-server row is shown or hidden first,
    // then valuesChanged drops any Test of the server chosen before.
    connect(m_city, &QComboBox::currentIndexChanged, this, &SettingsWindow::otherServerToggled);
    connect(m_city, &QComboBox::currentIndexChanged, this, &SettingsWindow::valuesChanged);
    // The typed city is not connected: trialValues covers only the address and the proxy, so
    // renaming the city keeps a Test valid.
    connect(m_otherUrl, &QLineEdit::textChanged, this, &SettingsWindow::valuesChanged);
    connect(m_proxyEnable, &QCheckBox::toggled, this, &SettingsWindow::valuesChanged);
    connect(m_proxyServer, &QLineEdit::textChanged, this, &SettingsWindow::valuesChanged);
    connect(m_chooseFolder, &QPushButton::clicked, this, &SettingsWindow::chooseFolder);
    m_engineNam = new QNetworkAccessManager(this);
    connect(m_testEngine, &QPushButton::clicked, this, &SettingsWindow::testEngine);
    // The comparison uses trimmed text, so adding spaces keeps the result. Aborting a running
    // request makes its finished handler see OperationCanceledError with a different address, and
    // it then returns without writing to the label.
    connect(m_engine, &QLineEdit::textChanged, this, [this] {
        // A Test goes with the address it tested.
        if (m_engine->text().trimmed() != m_engineTried) {
            if (m_engineReply)
                m_engineReply->abort();
            m_engineAnswered.reset();
            m_engineResult->clear();
        }
    });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        // The folder on the page, once it is a full path; the stored one before.
        const QString typed = m_downloads->text().trimmed();
        const QString folder = QDir::isAbsolutePath(typed) ? QDir::cleanPath(typed) : m_loaded.downloadFolder;
        // The downloader makes the folder with its first page; until then it is made here, so
        // that there is something to open.
        QDir().mkpath(folder);
        m_shell.openFolder(folder);
    });
    connect(m_save, &QPushButton::clicked, this, &SettingsWindow::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Without a dial-up service the connection list holds only the stored entry.
    if (m_sources.dialup)
        connect(m_sources.dialup, &DialupService::entriesListed, this, &SettingsWindow::showEntries);
    // Closing (Cancel, Escape, the close box) writes nothing; a test still running is dropped.
    connect(this, &QDialog::finished, this, [this] {
        m_mirrorCheck->cancel();
        m_proxyCheck->cancel();
        if (m_engineReply)
            m_engineReply->abort();
    });
}

SettingsWindow::~SettingsWindow() = default;

// Every flag is a number in the store, and only a nonzero value turns it on. v starts at 0 and
// ReadLong's result is not checked, so a read that sets nothing counts as off.
SettingsWindow::Values SettingsWindow::readValues()
{
    MoxabelRegistry &store = m_sources.store();
    auto number = [&store](const QString &section, const QString &name) {
        qint32 v = 0;
        store.ReadLong(section, name, v);
        return v != 0;
    };
    Values v;
    // A missing MirrorCity falls back to defaultMirrorCity; every other missing string falls back
    // to empty.
    v.mirrorCity = store.readStringValue(kInternet, QStringLiteral("MirrorCity"))
                       .value_or(QByteArray(defaultMirrorCity));
    v.proxyEnable = number(kInternet, QStringLiteral("ProxyEnable"));
    v.proxyServer = store.readStringValue(kInternet, QStringLiteral("ProxyServer")).value_or(QByteArray());
    v.gadgetSounds = number(kGeneral, QStringLiteral("GadgetSounds"));
    v.useAutoConnect = number(kInternet, QStringLiteral("UseAutoConnect"));
    v.connectScript
        = store.readStringValue(kInternet, QStringLiteral("ConnectScript")).value_or(QByteArray());
    v.autoDisconnectFetch = number(kInternet, QStringLiteral("autoDisconnectFetch"));
    // The folder is read through the downloader's own helper, so it comes from the same key the
    // downloader uses; with none chosen, the default folder is used.
    v.downloadFolder = downloader::chosenDownloadFolder(store).value_or(m_sources.defaultDownloadFolder);
    // The engine lives in the source settings file, not in the store, and write puts it back
    // there.
    v.webSearchEngine = readSourceSettings(sourceSettingsFile()).webSearchEngine;
    return v;
}

void SettingsWindow::fillCities(const QByteArray &current)
{
    // Blocking signals keeps clear, addItem and setCurrentIndex from firing valuesChanged and
    // otherServerToggled while the list is rebuilt; openWindow calls otherServerToggled itself
    // afterwards.
    const QSignalBlocker quiet(m_city);
    m_city->clear();
    QList<QByteArray> cities = mirrorCities(m_sources.installFolder());
    // A city the file does not list is still the setting; it stays as it is unless changed.
    const bool listed = std::any_of(cities.cbegin(), cities.cend(), [&](const QByteArray &c) {
        return QString::fromLocal8Bit(c).compare(QString::fromLocal8Bit(current), Qt::CaseInsensitive) == 0;
    });
    // A stored city missing from the mirror file is inserted second in the list, so it can still
    // be shown and chosen.
    if (!listed && !current.isEmpty())
        cities.insert(1, current);
    for (const QByteArray &city : std::as_const(cities))
        m_city->addItem(QString::fromLocal8Bit(city), city);
    // The other-server item must stay last, because otherServerChosen tests for the last index.
    m_city->addItem(otherServerText());
    // at starts at 0, so an empty or unmatched city selects the first entry. The loop stops before
    // the last item, so the other-server text never matches. For example, cities A and B with a
    // stored "b" give items A, B, other, and at = 1.
    int at = 0;
    for (int i = 0; i + 1 < m_city->count(); ++i) {
        if (m_city->itemText(i).compare(QString::fromLocal8Bit(current), Qt::CaseInsensitive) == 0)
            at = i;
    }
    m_city->setCurrentIndex(at);
}

// Opening a hidden window always reloads from the store, so edits from a cancelled session are
// gone.
void SettingsWindow::openWindow()
{
    // Already open: it comes to the front with what the user has typed so far.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // m_loaded is the baseline Save compares against, and the fallback folder for Open folder and
    // Choose.
    m_loaded = readValues();
    m_mirrorCheck->cancel();
    m_proxyCheck->cancel();
    // Tests from an earlier opening must not vouch for the values just loaded.
    m_mirrorTrial = {};
    m_proxyTrial = {};
    fillCities(m_loaded.mirrorCity);
    m_otherCity->clear();
    m_otherUrl->clear();
    // This call is needed because fillCities blocked the combo's signals. The window is not
    // visible yet, so it does not move focus.
    otherServerToggled();
    m_proxyEnable->setChecked(m_loaded.proxyEnable);
    m_proxyServer->setText(QString::fromLocal8Bit(m_loaded.proxyServer));
    m_sounds->setChecked(m_loaded.gadgetSounds);
    m_autoConnect->setChecked(m_loaded.useAutoConnect);
    m_hangUp->setChecked(m_loaded.autoDisconnectFetch);
    m_connection->clear();
    if (!m_loaded.connectScript.isEmpty())
        m_connection->addItem(QString::fromLocal8Bit(m_loaded.connectScript));
    // Index -1 means nothing is selected, so currentText is empty and Save refuses auto-connect
    // without a chosen connection.
    m_connection->setCurrentIndex(m_loaded.connectScript.isEmpty() ? -1 : 0);
    m_connectionNote->clear();
    m_mirrorResult->clear();
    m_proxyResult->clear();
    m_error->clear();
    // The path is shown with native separators. QDir::cleanPath in save turns them back into "/",
    // so an unedited folder still compares equal to m_loaded.
    m_downloads->setText(QDir::toNativeSeparators(m_loaded.downloadFolder));
    m_engine->setText(m_loaded.webSearchEngine);
    // An engine result from an earlier opening must not count for the loaded address.
    m_engineTried.clear();
    m_engineAnswered.reset();
    m_engineResult->clear();
    // The answer comes back later through entriesListed, which calls showEntries.
    if (m_sources.dialup)
        m_sources.dialup->ListEntries();

    show();
    raise();
    activateWindow();
    m_city->setFocus();
    qCInfo(lcSettingsWindow) << "settings window shown";
}

// Adds only the entries not listed yet, by exact text, so a stored entry that the system no longer
// lists stays as well.
void SettingsWindow::showEntries(const QStringList &entries, const QString &errorText)
{
    const QString current = m_connection->currentText();
    for (const QString &entry : entries) {
        if (m_connection->findText(entry, Qt::MatchExactly) < 0)
            m_connection->addItem(entry);
    }
    // Adding the first item to an empty combo makes it current. Selecting the earlier text again
    // keeps a blank choice blank: for example, no stored entry and the list ["Home"] ends at index
    // -1, not at "Home".
    selectEntry(current);
    if (!errorText.isEmpty())
        say(m_connectionNote, QStringLiteral("The list of connections is not available: %1").arg(errorText));
    else if (m_connection->count() == 0)
        say(m_connectionNote, QStringLiteral("There are no connections in the network settings."));
    else
        m_connectionNote->clear();
}

void SettingsWindow::selectEntry(const QString &entry)
{
    // Both an empty name and one that is not found give index -1.
    m_connection->setCurrentIndex(entry.isEmpty() ? -1 : m_connection->findText(entry, Qt::MatchExactly));
}

bool SettingsWindow::otherServerChosen() const
{
    return m_city->currentIndex() == m_city->count() - 1;
}

void SettingsWindow::otherServerToggled()
{
    m_otherRow->setVisible(otherServerChosen());
    if (otherServerChosen() && isVisible())
        m_otherCity->setFocus();
}

// For a listed city, the address comes from the mirror file. For a new server, the typed address
// is trimmed, loses its trailing slashes and is checked; a bad one writes its reason into *problem
// and returns empty.
QString SettingsWindow::chosenServerBase(QString *problem) const
{
    if (!otherServerChosen())
        return QString::fromLocal8Bit(
            mirrorUrlForCity(m_sources.installFolder(), m_city->currentData().toByteArray()));
    const QString url = withoutTrailingSlashes(m_otherUrl->text().trimmed());
    if (const std::optional<QString> why = mirrorUrlProblem(url)) {
        *problem = *why;
        return {};
    }
    return url;
}

void SettingsWindow::testServer(bool throughProxy)
{
    // Both Tests run through this one path; the proxy Test forces the proxy on even when the box
    // is unticked.
    ServerCheck *check = throughProxy ? m_proxyCheck : m_mirrorCheck;
    QLabel *result = throughProxy ? m_proxyResult : m_mirrorResult;
    Trial &trial = throughProxy ? m_proxyTrial : m_mirrorTrial;
    check->cancel();
    // The tested values are recorded before the Test runs, so valuesChanged can tell later whether
    // they still match. The outcome stays empty until finished arrives.
    trial = Trial { trialValues(throughProxy), std::nullopt, false };
    QString problem;
    const QString base = chosenServerBase(&problem);
    const QString proxyText = m_proxyServer->text().trimmed();
    const ProxyConfig proxy { throughProxy || m_proxyEnable->isChecked(), proxyText.toLocal8Bit() };
    // Records whether HttpTransfer routes this address through the proxy: false when the proxy is
    // off or the server is reached directly.
    trial.viaProxy = problem.isEmpty() && HttpTransfer::throughProxy(proxy, base.toLocal8Bit());
    // The proxy address is checked only when a proxy will be used.
    if (problem.isEmpty() && proxy.enabled) {
        if (const std::optional<QString> why = proxyServerProblem(proxyText))
            problem = *why;
    }
    // A refused Test keeps its values but has no outcome, so it counts as neither answered nor
    // failed.
    if (!problem.isEmpty()) {
        say(result, problem);
        return;
    }
    if (throughProxy && !trial.viaProxy) {
        say(result,
            QStringLiteral("The chosen server is on this machine and is reached without the proxy; choose "
                           "another server to test the proxy."));
        return;
    }
    say(result, QStringLiteral("Testing\u2026"));
    check->start(base, proxy);
}

QString SettingsWindow::trialValues(bool throughProxy) const
{
    QString problem;
    const QString base = chosenServerBase(&problem);
    if (!problem.isEmpty())
        return QStringLiteral("refused ") + m_otherUrl->text();
    const QString proxyText = m_proxyServer->text().trimmed();
    const ProxyConfig proxy { throughProxy || m_proxyEnable->isChecked(), proxyText.toLocal8Bit() };
    return base + u'\n' + (HttpTransfer::throughProxy(proxy, base.toLocal8Bit()) ? proxyText : QString());
}

// A Trial that never ran (empty values) or whose values still match is kept. For example, ticking
// the proxy box leaves the proxy Test standing, since that Test always uses the proxy, but it
// drops a server Test whose route now changes.
void SettingsWindow::valuesChanged()
{
    const auto drop = [this](Trial &trial, ServerCheck *check, QLabel *result, bool throughProxy) {
        if (trial.values.isEmpty() || trial.values == trialValues(throughProxy))
            return;
        check->cancel();
        trial = {};
        result->clear();
    };
    drop(m_mirrorTrial, m_mirrorCheck, m_mirrorResult, false);
    drop(m_proxyTrial, m_proxyCheck, m_proxyResult, true);
}

void SettingsWindow::chooseFolder()
{
    const QString typed = m_downloads->text().trimmed();
    // A folder the downloader has yet to make opens at the nearest one that is there.
    QString start = QDir::cleanPath(QDir::isAbsolutePath(typed) ? typed : m_loaded.downloadFolder);
    // Walks up to a folder that exists, e.g. from a missing ".../Downloads/Trawlix" to
    // ".../Downloads". It stops at the root.
    while (!QFileInfo(start).isDir() && start != QDir::rootPath())
        start = QFileInfo(start).path();
    auto *dialog = new QFileDialog(this, QStringLiteral("Download folder"), start);
    dialog->setObjectName(QStringLiteral("dlgDownloadFolder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // open() does not block, and the dialog deletes itself when closed; only an accepted choice
    // fires fileSelected and fills the field.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
        [this](const QString &folder) { m_downloads->setText(QDir::toNativeSeparators(folder)); });
    dialog->open();
}

QString SettingsWindow::sourceSettingsFile() const
{
    // An empty path in m_sources falls back to sourceSettingsPath().
    return m_sources.sourceSettingsFile.isEmpty() ? sourceSettingsPath() : m_sources.sourceSettingsFile;
}

void SettingsWindow::testEngine()
{
    if (m_engineReply)
        m_engineReply->abort();
    const QString text = m_engine->text().trimmed();
    // The tried text is recorded even when empty or invalid, so the message shown stays tied to
    // that exact address.
    m_engineTried = text;
    m_engineAnswered.reset();
    if (text.isEmpty())
        return say(m_engineResult, QStringLiteral("No engine is set: web searches answer from this computer only."));
    if (const std::optional<QString> why = engineProblem(text))
        return say(m_engineResult, *why);
    QUrl url(text);
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/search"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("trawlix"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // The request gives up after 8000 ms; the finished handler reads both OperationCanceledError
    // and TimeoutError as no answer in time.
    request.setTransferTimeout(8000);
    say(m_engineResult, QStringLiteral("Testing\u2026"));
    QNetworkReply *reply = m_engineNam->get(request);
    m_engineReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // The pointer is cleared only if it still names this reply; a newer Test may already have
        // replaced it.
        if (m_engineReply == reply)
            m_engineReply = nullptr;
        // An abort caused by editing the address stays silent, because the label was already
        // cleared for the new text.
        if (reply->error() == QNetworkReply::OperationCanceledError && m_engineTried != m_engine->text().trimmed())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // At most 4 MiB is read. A larger body or invalid JSON gives an empty object, which then
        // fails the "results" check.
        const QJsonDocument doc = QJsonDocument::fromJson(reply->read(4 * 1024 * 1024));
        QString text;
        // Checked in order: no answer in time, a network error with no HTTP status, any status but
        // 200, and last a body without a "results" array. For example, a plain web server's 404
        // gets the status message.
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            text = QStringLiteral("The web search engine did not answer in time.");
        else if (reply->error() != QNetworkReply::NoError && status == 0)
            text = QStringLiteral("The web search engine could not be reached: %1").arg(reply->errorString());
        else if (status != 200)
            text = QStringLiteral("The web search engine answered with status %1; is its JSON format switched on?").arg(status);
        else if (!doc.object().value(QStringLiteral("results")).isArray())
            text = QStringLiteral("That address answered, but not as a SearXNG engine does.");
        // Only an empty message counts as answered; untestedQuestions reads this together with
        // m_engineTried.
        m_engineAnswered = text.isEmpty();
        say(m_engineResult, text.isEmpty() ? QStringLiteral("The web search engine answered.") : text);
    });
}

// The resize is queued so it runs after the label's new text has reached the layout.
void SettingsWindow::say(QLabel *label, const QString &text)
{
    label->setText(text);
    // Texts come after the window has its size: it grows to show them whole.
    if (isVisible())
        QMetaObject::invokeMethod(
            this, [this] { adjustSize(); }, Qt::QueuedConnection);
}

// Every caller returns right after refuse, so a refused Save writes nothing.
void SettingsWindow::refuse(const QString &message)
{
    say(m_error, message);
    qCInfo(lcSettingsWindow) << "settings not saved:" << message;
}

void SettingsWindow::save()
{
    using Pending = MoxabelRegistry::PendingValue;
    m_error->clear();
    const QString install = m_sources.installFolder();

    // Everything is checked before anything is written.
    Change change;
    // The other-server item has no data, so city is empty until the typed name replaces it below.
    QByteArray city = m_city->currentData().toByteArray();
    // Cities are looked up without case: the stored spelling stays when the choice is the same.
    if (QString::fromLocal8Bit(city).compare(QString::fromLocal8Bit(m_loaded.mirrorCity), Qt::CaseInsensitive)
        == 0)
        city = m_loaded.mirrorCity;
    if (otherServerChosen()) {
        const QString name = m_otherCity->text().trimmed();
        if (const std::optional<QString> why = mirrorCityProblem(name))
            return refuse(*why);
        const QString url = withoutTrailingSlashes(m_otherUrl->text().trimmed());
        if (const std::optional<QString> why = mirrorUrlProblem(url))
            return refuse(*why);
        // A new server cannot reuse a listed city's name, compared without case.
        for (const QByteArray &known : mirrorCities(install)) {
            if (QString::fromLocal8Bit(known).compare(name, Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("There is already a server for %1.").arg(name));
        }
        city = name.toLocal8Bit();
        // newMirrorUrl is non-empty only when a server is being added; write decides on this
        // whether to touch the mirror file.
        change.newMirrorUrl = url.toLocal8Bit();
    }
    change.city = city;
    const QByteArray proxyServer = m_proxyServer->text().trimmed().toLocal8Bit();
    const bool proxyEnable = m_proxyEnable->isChecked();
    // A proxy in use must be usable; one typed in while off is checked too, an emptied one is not.
    const bool checkProxy = proxyEnable || (proxyServer != m_loaded.proxyServer && !proxyServer.isEmpty());
    if (checkProxy) {
        if (const std::optional<QString> why = proxyServerProblem(QString::fromLocal8Bit(proxyServer)))
            return refuse(*why);
    }
    // With nothing selected, currentText is empty.
    const QByteArray connectScript = m_connection->currentText().toLocal8Bit();
    if (m_autoConnect->isChecked() && connectScript.isEmpty())
        return refuse(QStringLiteral("Choose the connection to open before searching."));
    const QString typedFolder = m_downloads->text().trimmed();
    if (!QDir::isAbsolutePath(typedFolder))
        return refuse(QStringLiteral("The download folder must be a full path, for example %1.")
                          .arg(QDir::toNativeSeparators(m_sources.defaultDownloadFolder)));
    const QString folder = QDir::cleanPath(typedFolder);
    // A folder that does not exist yet is accepted; only an existing file at that path is refused.
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("%1 is a file, not a folder.").arg(QDir::toNativeSeparators(folder)));
    const QString engine = m_engine->text().trimmed();
    if (const std::optional<QString> why = engineProblem(engine))
        return refuse(*why);
    // The engine stays unset when unchanged, so write leaves the source settings file alone.
    if (engine != m_loaded.webSearchEngine)
        change.webSearchEngine = engine;

    // Only what changed is written: values nobody touched keep their absence and their defaults.
    QList<Pending> &values = change.values;
    // Flags are written as 1 or 0, and only when they differ from the loaded value; text values
    // always go under Internet.
    auto number = [&](const QString &section, const char *name, bool now, bool before) {
        if (now != before)
            values.append(Pending { section, QString::fromLatin1(name), qint32(now ? 1 : 0) });
    };
    auto text = [&](const char *name, const QByteArray &now, const QByteArray &before) {
        if (now != before)
            values.append(Pending { kInternet, QString::fromLatin1(name), now });
    };
    text("MirrorCity", city, m_loaded.mirrorCity);
    number(kInternet, "ProxyEnable", proxyEnable, m_loaded.proxyEnable);
    text("ProxyServer", proxyServer, m_loaded.proxyServer);
    number(kGeneral, "GadgetSounds", m_sounds->isChecked(), m_loaded.gadgetSounds);
    number(kInternet, "UseAutoConnect", m_autoConnect->isChecked(), m_loaded.useAutoConnect);
    text("ConnectScript", connectScript, m_loaded.connectScript);
    number(kInternet, "autoDisconnectFetch", m_hangUp->isChecked(), m_loaded.autoDisconnectFetch);
    // Both sides of this comparison are cleaned paths; the folder is stored as encodeName bytes.
    if (folder != m_loaded.downloadFolder) {
        values.append(Pending { QString::fromLatin1(downloader::kDownloadFolderSection),
            QString::fromLatin1(downloader::kDownloadFolderName), QFile::encodeName(folder) });
    }

    askThenWrite(untestedQuestions(city), change);
}

// Builds at most three questions, in the order server, engine, proxy. For example, an unchanged
// city and no Tests ask nothing; a changed city that was never tested asks about the server.
QStringList SettingsWindow::untestedQuestions(const QByteArray &city) const
{
    QStringList questions;
    // The Tests on record are those of the values on the page: a change drops them.
    const bool serverChanged = otherServerChosen()
        || QString::fromLocal8Bit(city).compare(
               QString::fromLocal8Bit(m_loaded.mirrorCity), Qt::CaseInsensitive)
            != 0;
    // Either Test reaches the server; the server Test fails on its own only when it was not the
    // proxy that did not answer.
    const bool serverAnswered = answered(m_mirrorTrial.outcome) || answered(m_proxyTrial.outcome);
    const bool serverFailed
        = failed(m_mirrorTrial.outcome) && m_mirrorTrial.outcome != ServerCheck::Outcome::ProxyNoAnswer;
    // Any answer from either Test settles the server question; without one, it is asked for a
    // changed server or a failure that was not the proxy's.
    if (!serverAnswered && (serverChanged || serverFailed))
        questions << QStringLiteral("The search server did not answer its test. Save it anyway?");
    const QString engine = m_engine->text().trimmed();
    // An engine counts as tested only when the tried text is the current text and a result came
    // back.
    const bool engineTested = m_engineTried == engine && m_engineAnswered.has_value();
    // An empty or unchanged engine never raises the question.
    if (!engine.isEmpty() && engine != m_loaded.webSearchEngine && !(engineTested && *m_engineAnswered))
        questions << QStringLiteral("The web search engine did not answer its test. Save it anyway?");

    if (m_proxyEnable->isChecked()) {
        // The proxy counts as changed when it was just switched on or its text differs from the
        // stored text.
        const bool proxyChanged
            = !m_loaded.proxyEnable || m_proxyServer->text().trimmed().toLocal8Bit() != m_loaded.proxyServer;
        // Only Tests that actually went through the proxy can vouch for it, or condemn it; a
        // server Test reporting ProxyNoAnswer also counts as a failure.
        const bool proxyAnswered = (m_proxyTrial.viaProxy && answered(m_proxyTrial.outcome))
            || (m_mirrorTrial.viaProxy && answered(m_mirrorTrial.outcome));
        const bool proxyFailed = (m_proxyTrial.viaProxy && failed(m_proxyTrial.outcome))
            || m_mirrorTrial.outcome == ServerCheck::Outcome::ProxyNoAnswer;
        if (!proxyAnswered && (proxyChanged || proxyFailed))
            questions << QStringLiteral("The proxy did not answer its test. Save it anyway?");
    }
    return questions;
}

// Asks one question per box. Yes calls this again with the rest of the list, and once none are
// left, write runs; No logs the question and writes nothing, leaving the window open. For example,
// with two questions, Yes and then Yes writes.
void SettingsWindow::askThenWrite(QStringList questions, const Change &change)
{
    if (questions.isEmpty()) {
        write(change);
        return;
    }
    const QString question = questions.takeFirst();
    auto *box = new QMessageBox(
        QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("msgSaveAnyway"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    // The box blocks only the settings window, not the gadget.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // questions and change are captured by value, so the next round works on copies that outlive
    // this call.
    connect(box, &QMessageBox::finished, this, [this, questions, change, question](int answer) {
        if (answer == QMessageBox::Yes) {
            askThenWrite(questions, change);
            return;
        }
        qCInfo(lcSettingsWindow) << "settings not saved:" << question << "No";
    });
    box->open();
}

// Writes in order: mirror file, store, source settings file. Each failure reports the file
// concerned and returns before the later writes.
void SettingsWindow::write(const Change &change)
{
    const QString install = m_sources.installFolder();
    auto cannotWrite = [this](const QString &file) {
        refuse(QStringLiteral("The settings could not be saved: %1 cannot be written. Nothing was changed.")
                   .arg(QDir::toNativeSeparators(file)));
    };

    // The new server goes into the mirror list first; should the settings then fail, the list
    // gets its old bytes back, so that no half of the change remains.
    const QString mirrorFile = mirrorFilePath(install);
    // An empty optional means the mirror file did not exist, so undoing the change deletes it
    // instead of restoring bytes.
    std::optional<QByteArray> mirrorBefore;
    if (!change.newMirrorUrl.isEmpty()) {
        QFile before(mirrorFile);
        if (before.exists()) {
            if (!before.open(QIODevice::ReadOnly))
                return cannotWrite(mirrorFile);
            mirrorBefore = before.readAll();
        }
        // Adds the city with its address under the Mirrors section of the mirror file.
        if (!platform::WritePrivateProfileString(
                QByteArrayLiteral("Mirrors"), change.city, change.newMirrorUrl, mirrorFile))
            return cannotWrite(mirrorFile);
    }
    if (!change.values.isEmpty()) {
        MoxabelRegistry &store = m_sources.store();
        if (store.saveValues(change.values) != platform::regstatus::success) {
            if (!change.newMirrorUrl.isEmpty()) {
                if (mirrorBefore) {
                    platform::saveWholeFile(mirrorFile, *mirrorBefore);
                } else {
                    QFile::remove(mirrorFile);
                }
            }
            const MoxabelRegistry::Locations &where = store.locations();
            // Names the user hive when it exists or when there is no ini file; otherwise the ini
            // path.
            return cannotWrite(QFile::exists(where.userHive) || !QFile::exists(where.iniPath)
                    ? where.userHive
                    : where.iniPath);
        }
    }
    if (change.webSearchEngine) {
        // The server follows this file as soon as it changes; its other keys stay as they are.
        const QString file = sourceSettingsFile();
        SourceSettings sources = readSourceSettings(file);
        sources.webSearchEngine = *change.webSearchEngine;
        if (!writeSourceSettings(file, sources))
            return cannotWrite(file);
    }
    qCInfo(lcSettingsWindow) << "settings saved:" << change.values.size() << "values";
    // saved is emitted before accept closes the window, and closing then cancels any Test still
    // running.
    emit saved();
    accept();
}
