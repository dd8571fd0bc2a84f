/*
 * Finds the PDF on which a revision's markups are drawn and hands its path to a callback. resolve
 * first runs `ensureLocal`, if given, and then fromLocalFile decides by the file's presence and
 * extension, converting Word files. Cases without fetch or conversion answer at once, so `done`
 * can run before resolve returns.
 */
#include "core/documents/document_markup_pdf.h"

#include "core/documents/document_operations.h"
#include "core/documents/office_preview.h"

#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace DocumentMarkupPdf {

namespace {

void fromLocalFile(const DocumentRevision& revision, QObject* receiver,
                   std::function<void(std::optional<QString>)> done, std::function<void(std::exception_ptr)> failed)
{
    if (revision.localPath.isEmpty() || !QFileInfo(revision.localPath).isFile()) {
        done(std::nullopt);
        return;
    }
    // The kind comes from the file name, not from the local path.
    const QString extension = DocumentOperations::extension(revision.fileName);
    if (extension == QLatin1String("pdf")) {
        done(revision.localPath);
        return;
    }
    if (extension != QLatin1String("doc") && extension != QLatin1String("docx")) {
        done(std::nullopt);
        return;
    }
    // Both handlers below need `done`, so they share one copy; after the move only `reply` may be
    // called.
    auto reply = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    OfficePreview::createOfficePdfPreview(
        receiver, revision.localPath, extension, [reply](const OfficePdfResult& result) { (*reply)(result.pdf); },
        [reply, failed](std::exception_ptr error) {
            if (failed)
                failed(error);
            else
                (*reply)(std::nullopt);
        });
}

} // namespace

void resolve(const DocumentRevision& revision, QObject* receiver, const EnsureLocal& ensureLocal,
             std::function<void(std::optional<QString>)> done, std::function<void(std::exception_ptr)> failed)
{
    if (!ensureLocal) {
        fromLocalFile(revision, receiver, std::move(done), std::move(failed));
        return;
    }
    // A fetch that fails counts as a missing file, which the local check then finds.
    const QPointer<QObject> alive(receiver);
    // The revision is captured by value because the caller's reference may be gone when the answer
    // comes. If the receiver has been destroyed by then, neither callback runs.
    ensureLocal(revision.localPath, [alive, revision, done = std::move(done), failed = std::move(failed)](bool) {
        if (alive)
            fromLocalFile(revision, alive, done, failed);
    });
}

} // namespace DocumentMarkupPdf
