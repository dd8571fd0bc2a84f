#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class RichTemplate;

// One built-in document template: the file stem and key, what the list shows, the placeholders
// the editor offers and the built-in text (LF line breaks).
struct DocumentTemplate {
    QString id;
    QString title;
    QString group;
    QString hint;
    QStringList placeholders;
    QString defaultText;
};

// The folder of the editable document templates ("Vorlagen" in the data folder): "Standard"
// for what applies to every firm, one sub-folder per firm for what overrides it. Holds only its
// root; every call goes to the disk.
class TemplateStore {
public:
    static inline const QString readmeName = QStringLiteral("LIESMICH.txt");
    // A page of text never needs more; a larger template or layout file counts as unreadable and
    // is not read whole.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    explicit TemplateStore(QString root);
    // The store over the data folder's "Vorlagen".
    static TemplateStore inDataFolder();

    const QString& root() const { return m_root; }
    // The firm's folder, or "Standard" for a missing or blank firm name.
    QString folder(const QString& company = {}) const;
    // The plain (.txt) and the rich (.json) file of the template in the firm's folder.
    QString file(const QString& id, const QString& company = {}) const;
    QString richFile(const QString& id, const QString& company = {}) const;
    // The folder name of a firm: reserved characters and white space become single blanks; a
    // name left empty or made only of dots (and blanks) gives "Standard", so no firm names a
    // folder outside the root.
    static QString safeFolder(const QString& company);

    // The built-in templates in the order of the list and of ensureDefaults.
    static const QList<DocumentTemplate>& builtIn();
    // The built-in template of the id; any other id throws ZarnError.
    static const DocumentTemplate& byId(const QString& id);

    // Creates the root with "Standard", writes "LIESMICH.txt" and each built-in template's plain
    // file in "Standard" where missing (UTF-8, LF); never overwrites. Write errors throw ZarnError.
    void ensureDefaults() const;
    // The rich form: per folder (the firm's when the name is not blank, then "Standard") its rich
    // file, or its plain file when there is no rich one, or when the plain file holds another text
    // and is strictly newer (then in the rich one's font and size); without any, the built-in text.
    // Reading never fails: a missing, unreadable, blank or invalid file counts as absent.
    RichTemplate loadRich(const QString& id, const QString& company = {}) const;
    // The plain text: the firm's plain file (when the name is not blank), then the one in
    // "Standard", then the built-in text; the first that reads and is not blank, untrimmed, with
    // the byte-order mark removed and CR LF as LF. Reading never fails; an unknown id throws.
    QString load(const QString& id, const QString& company = {}) const;

    // Whether the firm's folder holds a version of the template: its plain or its rich file.
    // False for a blank name.
    bool hasCompanyVersion(const QString& id, const QString& company) const;
    // Writes the plain file (folders created, the earlier file replaced in one step) as UTF-8
    // with CR LF line breaks, never doubling a CR of a CR LF. Write errors and an id that is not
    // built in throw ZarnError.
    void save(const QString& id, const QString& text, const QString& company = {}) const;
    // Writes the rich file, then the plain file of its plain text, so the plain file is never
    // older than the rich one and both hold the same text. Throws as save does.
    void saveRich(const QString& id, const RichTemplate& rich, const QString& company = {}) const;
    // For a firm: deletes its plain and rich file where they exist, so the standard applies
    // again. For a blank name: deletes the standard rich file and saves the built-in text as the
    // standard plain file. Errors and an id that is not built in throw ZarnError.
    void reset(const QString& id, const QString& company = {}) const;

    // The text of a template or layout file: UTF-8 without its first byte-order mark; none when
    // missing, no regular file, larger than maxFileBytes, unreadable or not UTF-8.
    static std::optional<QString> readText(const QString& path);

    // Fills each placeholder (a name of 1 to 40 characters without braces or line break in
    // braces, trimmed) that has a value; the others stay as written. Values are not scanned again.
    static QString render(const QString& text, const QHash<QString, QString>& values);

private:
    QString m_root;
};
