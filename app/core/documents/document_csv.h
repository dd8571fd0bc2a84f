#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The text files the document previews read whole: CSV tables and plain text.
namespace DocumentCsv {

// Larger text files are refused before they are read.
constexpr qint64 previewTextLimit = qint64(128) << 20;

// The rows of a CSV text: ";" or "," by the first line with content (the comma only when it
// holds more commas than semicolons), double quotes around fields and doubled inside them, CR LF
// or LF or CR as line end. A line end at the very end adds no row; fields are not trimmed.
QList<QStringList> readCsvRows(const QString& text);

// The file as UTF-8 text. Raises a ZarnError for an unreadable file, one over
// `previewTextLimit` and bytes that are no UTF-8.
QString readPreviewText(const QString& path);

} // namespace DocumentCsv
