#pragma once

#include <QByteArray>
#include <QString>

// The PDF with one incremental update appended: a new document information dictionary with the
// title, author and creator (Qt's writer has no author entry), carrying over the producer and
// creation date of the old one. Throws ZarnError when the file's trailer cannot be read.
QByteArray pdfSetInfo(QByteArray pdf, const QString& title, const QString& author, const QString& creator);
