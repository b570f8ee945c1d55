// The results model: its roles, the rules of the check marks, and what it tells its views.
#include "results/resultsmodel.h"
#include "results/resultspage.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// A web link, whose row the roles test shows as checkable.
const QString kWeb = QStringLiteral("http://www.example.com/one");
// A mail link; in the roles test its row is not checkable, yet checkAllLinks still marks it.
const QString kMail = QStringLiteral("mailto:pat@example.com");

} // namespace

class TestResultsModel : public QObject
{
    Q_OBJECT
private slots:
    void passesTheModelTester();
    void roles_data();
    void roles();
    void checkRules();
    void checksChangedOnFirstMarkAndLastUncheck();
    void changesNameTheirRoles();
    void advertisementPicture();
};

// QAbstractItemModelTester re-checks the model's consistency after every change and reports
// failures through QtTest. This test drives every mutator: appending plain rows, a parsed page and
// an empty page, a check-flag list longer than the model, clear, and an append after clear.
void TestResultsModel::passesTheModelTester()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRow(QStringLiteral("Web result\rIts description"), kWeb);
    model.appendRow(QStringLiteral("Pat"), kMail, true);
    const QByteArray page
        = "<HR>\r\n<IMG SRC=\"http://ads.example.com/ad.gif\">\r\n<HR>\r\n"
          "<H1>Quote ACME</H1>\r\n<P>12.5\r\n<A HREF=\"http://quotes.example.com/acme\">\r\n<HR>\r\n";
    model.appendPage(parseResultsPage(page, PageKind::CurrentSearch, true));
    model.appendPage(ResultsPage {});
    // Two plain rows plus four in total means the parsed page added two rows and the empty page
    // none.
    QCOMPARE(model.rowCount(), 4);
    model.setChecked(0, true);
    model.checkAllLinks();
    model.setExpanded(0, true);
    model.setOpened(1, true);
    model.setText(1, QStringLiteral("Pat Smith"));
    model.setAdPicture(2, QImage(4, 4, QImage::Format_RGB32));
    model.setCheckFlags({ 0, 0, 0, 2, 7 });
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.appendRow(QStringLiteral("again"));
}

// The text holds lines separated by \r. The first non-empty line is the title and the rest form
// the description, with their spaces kept. The accessible description trims and space-joins those
// lines and then appends the link. For example, "  Its description " and "More" give "Its
// description More " followed by the web link.
void TestResultsModel::roles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("description");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("accessibleDescription");

    QTest::newRow("web result") << "Web result\r  Its description \rMore" << kWeb << false << "Web result"
                                << QStringList { "  Its description ", "More" } << true << "Web result"
                                << "Its description More " + kWeb;
    // A checked row adds ", checked" to its accessible name.
    QTest::newRow("checked result: the mark is in the name")
        << "Web result" << kWeb << true << "Web result" << QStringList {} << true << "Web result, checked"
        << kWeb;
    QTest::newRow("mail result: not checkable") << "Pat\rpat@example.com" << kMail << false << "Pat"
                                                << QStringList { "pat@example.com" } << false << "Pat"
                                                << "pat@example.com " + kMail;
    // A row without a link is not checkable and has an empty accessible description.
    QTest::newRow("no link") << "Just text" << QString() << false << "Just text" << QStringList {} << false
                             << "Just text" << QString();
    // Empty lines are dropped before the title is chosen.
    QTest::newRow("empty lines skipped")
        << "\r\rTitle\r\rLine" << QString() << false << "Title" << QStringList { "Line" } << false << "Title"
        << "Line";
}

void TestResultsModel::roles()
{
    QFETCH(QString, text);
    QFETCH(QString, link);
    QFETCH(bool, checked);
    ResultsModel model;
    const int row = model.appendRow(text, link);
    model.setChecked(row, checked);
    // The icon and text cells must return the same data for every custom role.
    for (const int column : { int(ResultsModel::IconColumn), int(ResultsModel::TextColumn) }) {
        const QModelIndex index = model.index(row, column);
        QTEST(index.data(ResultsModel::TitleRole).toString(), "title");
        QTEST(index.data(ResultsModel::DescriptionRole).toStringList(), "description");
        QCOMPARE(index.data(ResultsModel::LinkRole).toString(), link);
        QCOMPARE(index.data(ResultsModel::CheckedRole).toBool(), checked);
        QTEST(index.data(ResultsModel::CheckableRole).toBool(), "checkable");
        // Both cells of a row read the same to a screen reader.
        QTEST(index.data(Qt::AccessibleTextRole).toString(), "accessibleName");
        QTEST(index.data(Qt::AccessibleDescriptionRole).toString(), "accessibleDescription");
    }
    // The display role returns the raw text with its \r separators, and only in the text column.
    QCOMPARE(model.index(row, ResultsModel::TextColumn).data().toString(), text);
    QVERIFY(!model.index(row, ResultsModel::IconColumn).data().isValid());
}

void TestResultsModel::checkRules()
{
    ResultsModel model;
    model.appendRow(QStringLiteral("Advertisement"), QStringLiteral("http://ads.example.com/"));
    model.appendRow(QStringLiteral("Web"), kWeb);
    model.appendRow(QStringLiteral("Pat"), kMail);
    model.appendRow(QStringLiteral("No link"));
    // Marking a row as the advertisement replaces its accessible name with "advertisement" and
    // makes its link the accessible description.
    model.markAdvertisement(0);
    QCOMPARE(model.index(0, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("advertisement"));
    QCOMPARE(model.index(0, 1).data(Qt::AccessibleDescriptionRole).toString(),
        QStringLiteral("http://ads.example.com/"));

    // The advertisement refuses every mark, from a click, Alt+A or a check file alike.
    QVERIFY(!model.setChecked(0, true));
    QVERIFY(!model.isCheckable(0));
    // Alt+A marks every link, mail links included, never the advertisement or a row without one.
    QVERIFY(model.checkAllLinks());
    QCOMPARE((QList<bool> { model.isChecked(0), model.isChecked(1), model.isChecked(2), model.isChecked(3) }),
        (QList<bool> { false, true, true, false }));
    // A check file's numbers are kept as written; the advertisement's is refused.
    model.setCheckFlags({ 5, 2, 0 });
    QCOMPARE(
        (QList<qint32> { model.checkFlag(0), model.checkFlag(1), model.checkFlag(2), model.checkFlag(3) }),
        (QList<qint32> { 0, 2, 0, 0 }));
    // A row marked before it became the advertisement loses its mark.
    model.appendRow(QStringLiteral("Late advertisement"), kWeb);
    QVERIFY(model.setChecked(4, true));
    model.markAdvertisement(4);
    QVERIFY(!model.isChecked(4));
    // Rows that do not exist are false and empty, not a crash.
    QVERIFY(!model.setChecked(9, true));
    QVERIFY(!model.isExpanded(-1));
    QVERIFY(model.link(9).isEmpty());
}

// The download button follows checksChanged: it must come with the first mark and after every
// uncheck that leaves none, and from every path that writes a mark.
void TestResultsModel::checksChangedOnFirstMarkAndLastUncheck()
{
    // checksChanged carries whether any mark remains and fires only when that answer flips. A
    // second mark or an uncheck that leaves another mark sends nothing, while clearing all marks
    // by flags, checkAllLinks and clear each send one.
    ResultsModel model;
    QSignalSpy changed(&model, &ResultsModel::checksChanged);
    model.appendRow(QStringLiteral("one"), kWeb);
    model.appendRow(QStringLiteral("two"), kWeb);
    model.setChecked(0, true);
    model.setChecked(1, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    model.setChecked(0, false);
    QCOMPARE(changed.count(), 1);
    model.setCheckFlags({ 0, 0 });
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QVERIFY(!model.anyChecked());
    model.checkAllLinks();
    QCOMPARE(changed.count(), 3);
    model.clear();
    QCOMPARE(changed.count(), 4);
    QVERIFY(!model.anyChecked());
}

void TestResultsModel::changesNameTheirRoles()
{
    ResultsModel model;
    model.appendRow(QStringLiteral("one"), kWeb);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The roles of the one notice a change sends.
    const auto roles = [&changed] {
        const QList<int> r
            = changed.count() == 1 ? changed.takeFirst().at(2).value<QList<int>>() : QList<int> { -1 };
        changed.clear();
        return r;
    };
    model.setChecked(0, true);
    QVERIFY(roles().contains(ResultsModel::CheckedRole));
    model.setChecked(0, true); // no change, no notice
    QVERIFY(changed.isEmpty());
    model.setExpanded(0, true);
    QCOMPARE(roles(), QList<int> { ResultsModel::ExpandedRole });
    model.setOpened(0, true);
    QCOMPARE(roles(), QList<int> { ResultsModel::OpenedRole });
    model.setText(0, QStringLiteral("renamed"));
    // Renaming must include the display role among the changed roles.
    QVERIFY(roles().contains(Qt::DisplayRole));
    // Each notice covers the whole row.
    model.setOpened(0, false);
    const QList<QVariant> notice = changed.takeFirst();
    // The notice spans from column 0 to column 1 of the row.
    QCOMPARE(notice.at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(notice.at(1).toModelIndex(), model.index(0, 1));
}

void TestResultsModel::advertisementPicture()
{
    ResultsModel model;
    // The row starts with the model's placeholder text for an advertisement that is still being
    // fetched.
    model.appendRow(ResultsModel::kRetrievingAdvertisement, QStringLiteral("http://ads.example.com/"));
    QImage picture(40, 17, QImage::Format_RGB32);
    picture.fill(Qt::red);
    model.setAdPicture(0, picture);
    const QModelIndex text = model.index(0, ResultsModel::TextColumn);
    QVERIFY(text.data(ResultsModel::AdvertisementRole).toBool());
    QCOMPARE(text.data(ResultsModel::AdPictureRole).value<QImage>().size(), QSize(40, 17));
    QVERIFY(!text.data(ResultsModel::AdHiddenRole).toBool());
    // Once a picture is set, the text cell shows no text.
    QCOMPARE(text.data().toString(), QString());
    // A picture that could not be read hides the row.
    model.setAdPicture(0, QImage());
    // A null image marks the row hidden.
    QVERIFY(text.data(ResultsModel::AdHiddenRole).toBool());
}

QTEST_MAIN(TestResultsModel)
#include "tst_results_model.moc"
