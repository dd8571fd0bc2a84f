#include "core/templates/template_store.h"

#include "core/util/zarn_path.h"

#include <QRegularExpression>

namespace {

const QString standardFolder = QStringLiteral("Standard");

} // namespace

TemplateStore::TemplateStore(QString root) : m_root(std::move(root)) {}

QString TemplateStore::folder(const QString& company) const
{
    return ZarnPath::join(m_root, company.trimmed().isEmpty() ? standardFolder : safeFolder(company));
}

QString TemplateStore::safeFolder(const QString& company)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Windows drops trailing dots and blanks from a name, so ".. .." would name the parent.
    static const QRegularExpression dots(QStringLiteral("^[.\\s]+$"));
    QString name = company;
    name.replace(reserved, QStringLiteral(" "));
    name.replace(blanks, QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty() || dots.match(name).hasMatch())
        return standardFolder;
    return name;
}
