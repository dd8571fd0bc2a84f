#pragma once

#include <QString>
#include <QStringList>

// One folder's plain files and sub-folders as the file system names them; links are neither
// followed nor listed. Where file names are bytes, a name that is not valid UTF-8 has no text path
// that opens it: it is listed apart, its bytes decoded as far as they go.
struct FolderEntries {
    // Full paths.
    QStringList files;
    QStringList folders;
    QStringList undecodableFiles;
    QStringList undecodableFolders;
    // False when the folder could not be opened; the lists are empty then.
    bool readable = true;

    static FolderEntries read(const QString& folder);
};
