#pragma once

#include "core/documents/document_records.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// On which PDF a revision's markups are drawn: the file itself for a PDF, the office conversion
// for a Word file, none for every other kind and for a file that is not there.
namespace DocumentMarkupPdf {

// Answers true on the UI thread when the file is (now) at the path; unset: whether a file lies there.
using EnsureLocal = std::function<void(const QString& path, std::function<void(bool)>)>;

// `done` on the receiver's thread; a failed conversion goes to `failed`, or to `done` as none
// when `failed` is unset.
void resolve(const DocumentRevision& revision, QObject* receiver, const EnsureLocal& ensureLocal,
             std::function<void(std::optional<QString>)> done, std::function<void(std::exception_ptr)> failed = {});

} // namespace DocumentMarkupPdf
