// The rows of the results on display: each result's text, link, check mark, expansion, whether it
// was opened, and the advertisement row with its picture. The check rules live here, so that no
// click, key or check file can set a mark the row may not carry.
#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QList>
#include <QString>

class ResultsPage;

class ResultsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The icon cell (check box, open arrow, expand sign) and the result's text.
    enum Column { IconColumn = 0, TextColumn = 1, ColumnCount = 2 };
    enum Role {
        TitleRole = Qt::UserRole + 1, // the first line
        DescriptionRole, // QStringList: the lines after the title
        LinkRole,
        CheckedRole, // bool
        CheckableRole, // bool: a click or Space may set the mark
        ExpandedRole, // bool
        OpenedRole, // bool: the result was opened in a program
        AdvertisementRole, // bool: the advertisement's row
        AdPictureRole, // QImage: the advertisement, once fetched
        AdHiddenRole, // bool: the advertisement could not be shown; its row takes no room
    };

    // The grid shows at most this many characters of a text line and this many lines of a result
    // (the page on disk keeps the whole text): laying out megabytes at every paint would stop
    // the window.
    static constexpr int kMaxShownLineLength = 4000;
    static constexpr int kMaxShownLines = 200;
    // The advertisement row's text while its picture is fetched.
    static const QString kRetrievingAdvertisement;

    explicit ResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends one row; returns its index.
    int appendRow(const QString &text, const QString &link = {}, bool expanded = false);
    // Appends every row of a parsed page at once; the page's advertisement row is marked as such.
    void appendPage(const ResultsPage &page);
    void clear();

    // Row queries; all false or empty for a row that does not exist.
    bool exists(int row) const { return row >= 0 && row < m_rows.size(); }
    QString text(int row) const; // lines separated by CR, as shown
    QString link(int row) const;
    bool hasLink(int row) const { return !link(row).isEmpty(); }
    bool isMailLink(int row) const { return link(row).contains(QLatin1String("mailto")); }
    bool isChecked(int row) const { return checkFlag(row) != 0; }
    bool isExpanded(int row) const;
    bool isOpened(int row) const;
    bool isAdvertisement(int row) const;
    bool isAdHidden(int row) const;
    QImage adPicture(int row) const;
    // A row whose mark the user can set by click or Space: a link that is not a mail link, on a
    // row that is not the advertisement.
    bool isCheckable(int row) const { return hasLink(row) && !isMailLink(row) && !isAdvertisement(row); }
    // The mark as the check file keeps it (0 is none).
    qint32 checkFlag(int row) const;
    bool anyChecked() const { return m_checkedRows > 0; }

    // Sets a row's mark; the advertisement's row never carries one, so its link never reaches the
    // downloader. False when nothing changed.
    bool setCheckFlag(int row, qint32 flag);
    bool setChecked(int row, bool checked) { return setCheckFlag(row, checked ? 1 : 0); }
    // Marks every row with a link, mail links included; true when there was one.
    bool checkAllLinks();
    // The marks of a check file, one per row from the first.
    void setCheckFlags(const QList<qint32> &flags);
    void setExpanded(int row, bool expanded);
    void setOpened(int row, bool opened);
    void setText(int row, const QString &text);
    // The advertisement's row: the placeholder text until its picture comes.
    void markAdvertisement(int row);
    // The fetched picture replaces the row's text; a null picture hides the row.
    void setAdPicture(int row, const QImage &picture);

    // A result text as the grid shows it: each line cut to kMaxShownLineLength characters, at
    // most kMaxShownLines lines; a cut ends in an ellipsis.
    static QString shownText(const QString &text);

signals:
    // Whether any row is check-marked has changed, whatever set or cleared the mark.
    void checksChanged(bool anyChecked);

private:
    struct Row {
        QString text;
        QString link;
        qint32 check = 0;
        bool expanded = false;
        bool opened = false;
        bool advertisement = false;
        bool adHidden = false;
        QImage adPicture;
    };
    void rowChanged(int row, const QList<int> &roles);
    void setCheckedRows(int count);
    QVariant accessibleText(const Row &row, int role) const;

    QList<Row> m_rows;
    int m_checkedRows = 0;
};
