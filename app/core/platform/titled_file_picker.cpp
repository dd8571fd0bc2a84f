/*
 * Shows Qt's file dialogs behind a replaceable, process-wide service and can lay default titles
 * over them. Callers fetch the installed service through instance(); install() puts a
 * TitledFilePicker in front of whatever is installed at that moment. The wrapper fills a blank
 * title in its own copy of the request and hands that copy on. Both accessors share one pointer
 * guarded by one mutex.
 */
#include "core/platform/titled_file_picker.h"

#include <QFileDialog>
#include <mutex>

namespace {

// Extensions come without a dot: type "Plan" with pdf and dwg gives "Plan (*.pdf *.dwg)". Without
// a type, the patterns serve as the label too. An empty list gives an empty filter, which
// restricts nothing.
QString nameFilter(const FileDialogRequest& request)
{
    if (request.allowedExtensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& extension : request.allowedExtensions)
        patterns << QStringLiteral("*.") + extension;
    const QString label = request.fileType.isEmpty() ? patterns.join(QLatin1Char(' ')) : request.fileType;
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Qt reports a cancelled dialog as an empty string; callers get nullopt for it.
std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

class QtFileDialogService : public FileDialogService {
public:
    std::optional<QString> getDirectoryPath(const FileDialogRequest& r) override
    {
        return chosen(QFileDialog::getExistingDirectory(r.parent, r.title, r.initialDirectory));
    }
    std::optional<QString> saveFile(const FileDialogRequest& r) override
    {
        const QString start = r.fileName.isEmpty() ? r.initialDirectory : QDir(r.initialDirectory).filePath(r.fileName);
        return chosen(QFileDialog::getSaveFileName(r.parent, r.title, start, nameFilter(r)));
    }
    std::optional<QString> pickFile(const FileDialogRequest& r) override
    {
        return chosen(QFileDialog::getOpenFileName(r.parent, r.title, r.initialDirectory, nameFilter(r)));
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest& r) override
    {
        const QStringList paths = QFileDialog::getOpenFileNames(r.parent, r.title, r.initialDirectory, nameFilter(r));
        if (paths.isEmpty())
            return std::nullopt;
        return paths;
    }
};

std::mutex serviceMutex;
std::shared_ptr<FileDialogService>& installed()
{
    // Built on first use. The function hands out a reference, so callers hold serviceMutex while
    // they touch it.
    static std::shared_ptr<FileDialogService> service = std::make_shared<QtFileDialogService>();
    return service;
}

} // namespace

std::shared_ptr<FileDialogService> FileDialogService::instance()
{
    // The copy made under the lock keeps the service alive for the caller, even when setInstance()
    // replaces it meanwhile.
    std::lock_guard lock(serviceMutex);
    return installed();
}

void FileDialogService::setInstance(std::shared_ptr<FileDialogService> service)
{
    std::lock_guard lock(serviceMutex);
    installed() = std::move(service);
}

TitledFilePicker::TitledFilePicker(std::shared_ptr<FileDialogService> wrapped) : m_wrapped(std::move(wrapped)) {}

void TitledFilePicker::install()
{
    auto current = instance();
    if (std::dynamic_pointer_cast<TitledFilePicker>(current))
        return;
    setInstance(std::make_shared<TitledFilePicker>(std::move(current)));
}

QString TitledFilePicker::title(const QString& given, const QString& fallback)
{
    // A title of blanks counts as missing; one with text goes through untrimmed.
    return given.isNull() || given.trimmed().isEmpty() ? fallback : given;
}

// Takes the request by value, so the caller's own request keeps its title.
FileDialogRequest TitledFilePicker::titled(FileDialogRequest request, const QString& fallback)
{
    request.title = title(request.title, fallback);
    return request;
}

std::optional<QString> TitledFilePicker::getDirectoryPath(const FileDialogRequest& request)
{
    return m_wrapped->getDirectoryPath(titled(request, QStringLiteral("Ordner ausw\u00e4hlen")));
}

std::optional<QString> TitledFilePicker::saveFile(const FileDialogRequest& request)
{
    return m_wrapped->saveFile(titled(request, QStringLiteral("Speichern unter")));
}

std::optional<QString> TitledFilePicker::pickFile(const FileDialogRequest& request)
{
    return m_wrapped->pickFile(titled(request, QStringLiteral("Datei ausw\u00e4hlen")));
}

std::optional<QStringList> TitledFilePicker::pickFiles(const FileDialogRequest& request)
{
    return m_wrapped->pickFiles(titled(request, QStringLiteral("Dateien ausw\u00e4hlen")));
}
