#!/usr/bin/python3
"""Writes the excerpt of Debian's package lists that tst_server_relevance indexes.

Usage: tools/make-package-excerpt.py INDEX TABLE LIST... | xz -9 > tests/data/server/debian/excerpt_Packages.xz

INDEX is an index of the same lists made by `trawlix-server index`; TABLE is
tests/data/server/relevance.tsv; the release's list comes first. The excerpt holds every package that matches the words of a row
of the table (the packages wanted and their look-alikes), and what makes them popular: the
metapackages and graphical programs that depend on or recommend them. Only the fields the
import reads are kept.
"""
import re
import sqlite3
import subprocess
import sys

FIELDS = ("Package", "Version", "Section", "Depends", "Pre-Depends", "Recommends", "Description", "Homepage", "Tag")


def stanzas(path):
    text = subprocess.run(["/usr/lib/apt/apt-helper", "cat-file", path], check=True, capture_output=True).stdout
    for block in text.decode("utf-8", "replace").split("\n\n"):
        fields, last = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and last:
                fields[last] += "\n" + line
            elif ":" in line:
                last, _, value = line.partition(":")
                fields[last] = value.strip()
        if "Package" in fields:
            yield fields


def relation_names(fields):
    names = set()
    for field in ("Depends", "Pre-Depends", "Recommends"):
        for clause in re.split(r"[,|]", fields.get(field, "")):
            name = clause.strip().split(" ")[0].split("(")[0].split(":")[0]
            if name:
                names.add(name)
    return names


def main():
    index, table, lists = sys.argv[1], sys.argv[2], sys.argv[3:]
    db = sqlite3.connect(index)
    wanted = set()
    for line in open(table, encoding="utf-8"):
        if not line.strip() or line.startswith("#"):
            continue
        words, names = line.rstrip("\n").split("\t")
        words = words.lstrip("+=")
        match = " ".join('"%s"' % w.replace('"', '""') for w in words.split())
        for (title,) in db.execute(
                "SELECT d.title FROM docs_fts JOIN docs d ON d.id = docs_fts.rowid"
                " WHERE docs_fts MATCH ? AND d.type = 's'", (match,)):
            wanted.add(title)
        wanted.update(names.split())
    graphical = {t for (t,) in db.execute("SELECT title FROM docs WHERE role = 1")}

    packages = {}
    for path in lists:
        for fields in stanzas(path):
            # The first list's stanza: the release's lists carry debtags, the security updates' do not.
            packages.setdefault(fields["Package"], fields)
    chosen = set(wanted)
    for name, fields in packages.items():
        section = fields.get("Section", "").split("/")[-1]
        if (section in ("metapackages", "tasks") or name in graphical) and relation_names(fields) & wanted:
            chosen.add(name)
    for name in sorted(chosen):
        fields = packages.get(name)
        if not fields:
            continue
        for key in FIELDS:
            if key in fields:
                sys.stdout.write("%s: %s\n" % (key, fields[key]))
        sys.stdout.write("\n")


if __name__ == "__main__":
    main()
