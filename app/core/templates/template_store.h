#pragma once

#include <QString>

// The folder of the editable document templates ("Vorlagen" in the data folder): "Standard"
// for what applies to every firm, one sub-folder per firm for what overrides it. Holds only its
// root; every call goes to the disk.
class TemplateStore {
public:
    explicit TemplateStore(QString root);

    const QString& root() const { return m_root; }
    // The firm's folder, or "Standard" for a missing or blank firm name.
    QString folder(const QString& company = {}) const;
    // The folder name of a firm: reserved characters and white space become single blanks; a
    // name left empty or made only of dots (and blanks) gives "Standard", so no firm names a
    // folder outside the root.
    static QString safeFolder(const QString& company);

private:
    QString m_root;
};
