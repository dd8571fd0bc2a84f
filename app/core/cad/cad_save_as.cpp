/*
 * Holds the state of a save dialog and decides whether "Speichern" may go ahead. The fields are
 * kept as typed and trimmed only when read, so ok and target work from the current text on each
 * call. ok refuses a bad extension, a missing folder or the source drawing, in that order, and
 * asks once before an existing file is overwritten. The question is remembered as the path it was
 * asked for, which is what makes a second press count as the answer.
 */
#include "core/cad/cad_save_as.h"

#include "core/platform/durable_file.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace {

bool cadEndsWithDrawingExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".dwg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive);
}

// The folder as typed: without outer spaces, and with "\" as a separator where it is one.
QString cadFolderOf(const QString& typed)
{
    return QDir::fromNativeSeparators(typed.trimmed());
}

} // namespace

CadSaveAsDialogState::CadSaveAsDialogState(CadSaveAsRequest request)
    : m_request(std::move(request)), m_dir(m_request.folder), m_name(m_request.name)
{
}

void CadSaveAsDialogState::setDir(const QString& dir)
{
    // A warning already shown stays too, but ok compares it with the new target, so another folder
    // is asked about again.
    m_dir = dir;
}

void CadSaveAsDialogState::setName(const QString& name)
{
    m_name = name;
    m_message.reset();
    // The consent asked for belongs to the old name, so it lapses with any edit, even one that
    // leads back to the same name.
    m_warnedFor.reset();
}

QString CadSaveAsDialogState::format() const
{
    return m_name.trimmed().endsWith(QLatin1String(".dwg"), Qt::CaseInsensitive) ? QStringLiteral("dwg")
                                                                                 : QStringLiteral("dxf");
}

void CadSaveAsDialogState::setFormat(const QString& format)
{
    // The field is set directly, without setName, so a message on show stays. "Plan.DWG" switched
    // to "dxf" becomes "Plan.dxf".
    m_name = withoutDrawingExtension(m_name.trimmed()) + QLatin1Char('.') + format;
}

QString CadSaveAsDialogState::withoutDrawingExtension(const QString& name)
{
    // Both extensions are four characters long with their dot.
    return cadEndsWithDrawingExtension(name) ? name.left(name.size() - 4) : name;
}

QString CadSaveAsDialogState::target() const
{
    // An absolute path typed as the name stands on its own, without the folder. Cleaning resolves
    // "..", so that ok compares paths in one spelling.
    return QDir::cleanPath(QDir(cadFolderOf(m_dir)).absoluteFilePath(m_name.trimmed()));
}

std::optional<QString> CadSaveAsDialogState::message() const
{
    // The overwrite question is not stored as text but follows from m_warnedFor, and it goes
    // before m_message.
    if (m_warnedFor)
        return QStringLiteral("Die Datei gibt es schon – nochmals „Speichern“ überschreibt sie.");
    return m_message;
}

std::optional<QString> CadSaveAsDialogState::ok()
{
    const auto refuse = [this](const QString& text) {
        m_message = text;
        // Without this reset, message would go on showing the overwrite question in place of the
        // refusal.
        m_warnedFor.reset();
        return std::nullopt;
    };
    const QString name = m_name.trimmed();
    if (name.isEmpty() || !cadEndsWithDrawingExtension(name))
        return refuse(QStringLiteral("Der Dateiname muss auf .dxf oder .dwg enden."));
    const QString folder = cadFolderOf(m_dir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("Der Ordner existiert nicht."));
    const QString path = target();
    const QString source = QDir::cleanPath(QFileInfo(m_request.sourcePath).absoluteFilePath());
    // In any letter case, and through another path or a link to the same file.
    if (path.compare(source, Qt::CaseInsensitive) == 0 || ZarnPlatform::sameFile(path, m_request.sourcePath))
        return refuse(QStringLiteral("Das Original wird nicht überschrieben – bitte einen anderen Namen wählen."));
    // A free path passes at once, an existing one only if the last press warned about exactly this
    // path.
    if (!QFileInfo::exists(path) || m_warnedFor == path)
        return path;
    m_message.reset();
    m_warnedFor = path;
    return std::nullopt;
}

QString CadSaveAsDialogState::introText(qint64 changeCount)
{
    return QString::number(changeCount) + QStringLiteral(" Änderung") +
           (changeCount == 1 ? QString() : QStringLiteral("en")) +
           QStringLiteral(" werden in eine neue Datei geschrieben. Das Original bleibt unverändert.");
}
