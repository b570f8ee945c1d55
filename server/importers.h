// Turns local data files into index documents: Debian package lists, feeds, vCards, CSV.
#pragma once

#include "server/localsoftware.h"
#include "server/searchindex.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace server {

enum class SourceFormat { Unknown, DebianPackages, Feed, VCard, Csv };

struct ImportResult
{
    QList<Document> docs;
    QString kind;      // "debian", "feed", "vcard", "csv"
    int skipped = 0;   // records that could not be used
    QString error;     // set when the whole source is unusable
};

// By content first (a feed, a vCard, a package stanza), then by file name.
SourceFormat detectFormat(const QString &path, const QByteArray &head);

// The file's bytes; apt's compressed lists (.lz4, .xz, .gz, .bz2, .zst) are unpacked through
// apt's own helper or the matching decompressor, run without a shell.
bool readSourceBytes(const QString &path, QByteArray *data, QString *error);

// Stanzas of "Field: value" lines, as in apt's lists or `dpkg-query -W -f=` output. Software
// documents: the package name as title, its summary, the homepage or the package's page; what
// the package is (packageclass.h), from its section, debtags and name, and from local's desktop
// entries. Popularity counts Debian's metapackages and the graphical programs of the list that
// depend on or recommend it. Packages installed here (local, or a dpkg status file's own
// stanzas) say so in their description.
ImportResult parseDebianPackages(const QByteArray &data, const LocalSoftware &local = {});

// RSS 2.0 or Atom: one headline document per item or entry.
ImportResult parseFeed(const QByteArray &data);

// vCard 2.1/3.0/4.0: one people document per card with a last name.
ImportResult parseVCards(const QByteArray &data);

// CSV, UTF-8, comma-separated with "..." quoting: type,title,url,description[,platform[,popularity]].
// A first row starting with "type" is a header; rows starting with "#" are comments.
ImportResult parseCsv(const QByteArray &data);

// Reads, detects and parses one source file.
ImportResult importSource(const QString &path, const LocalSoftware &local = {});

} // namespace server
