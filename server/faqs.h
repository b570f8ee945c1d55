// The FAQ documents installed packages ship under /usr/share/doc: one answer per question where
// the text shows its questions, and a page of the server's own that shows a document.
#pragma once

#include "server/searchindex.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace server {

struct FaqEntry {
    QString question;
    QString answer; // its first lines, as plain text
    int line = 0; // where the question starts, counted from 0
};

struct FaqFile {
    QString package;
    QString file; // "FAQ", "FAQ.gz", "faq.txt.gz", "FAQ.html"…
};

// The questions of a FAQ's text: "Q." lines, unindented or numbered lines and headings that end
// in "?". Empty when the text shows none.
QList<FaqEntry> faqQuestions(const QString &text);

// The FAQ files below docRoot, one folder level per package, sorted.
QList<FaqFile> findFaqFiles(const QString &docRoot);

// Whether package and file name a FAQ that may be shown: plain names, a file below docRoot.
// The path, or empty when refused.
QString faqPath(const QString &docRoot, const QString &package, const QString &file);

// The text of a FAQ file: unpacked when gzip-compressed, HTML turned into lines of text. Empty
// with a reason when unreadable or larger than 4 MB.
QString readFaqText(const QString &path, QString *error);

// The server's link to a FAQ, below its own address ("/wp-bin/faq/<package>/<file>#q<n>").
QString faqLink(const FaqFile &faq, int question = -1);
inline constexpr char kFaqLinkPrefix[] = "/wp-bin/faq/";

// One document per question (type f), else one for the whole document.
QList<Document> faqDocuments(const FaqFile &faq, const QString &text);

// The page that shows a FAQ, each question with its anchor; empty when refused or unreadable.
QByteArray faqPage(const QString &docRoot, const QString &package, const QString &file);

} // namespace server
