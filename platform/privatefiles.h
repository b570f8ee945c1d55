// What the programs write holds the user's searches, pages and settings: readable by the user
// only. QtCore only.
#pragma once

#include <QString>

namespace platform {

// Every file and folder this process makes from now on is its owner's only (umask 077),
// whatever umask it was started with. Called first thing in each program's main().
void keepNewFilesPrivate();

// Takes every right of group and others from root and everything below it: folders become
// 0700, files 0600 (an owner's execute bit stays). Links are neither followed nor changed.
// Returns false when some entry could not be changed or read.
bool makeTreePrivate(const QString &root);

} // namespace platform
