#pragma once

#include <QString>
#include <optional>

// What the save dialog is opened with.
struct CadSaveAsRequest {
    // Proposed folder and file name of the new drawing.
    QString folder;
    QString name;
    // The opened drawing, which is never the target.
    QString sourcePath;
    qint64 changeCount = 0;
};

// The rules of the save dialog without its widgets: the two fields, the format switch, the
// message line and the check of "Speichern".
class CadSaveAsDialogState {
public:
    explicit CadSaveAsDialogState(CadSaveAsRequest request);

    const CadSaveAsRequest& request() const { return m_request; }
    const QString& dir() const { return m_dir; }
    const QString& name() const { return m_name; }
    // A folder typed or chosen; the message stays.
    void setDir(const QString& dir);
    // Typing in the name clears the message.
    void setName(const QString& name);
    // "dwg" when the name ends with ".dwg" in any case, else "dxf".
    QString format() const;
    // The name without outer spaces and a final ".dwg" or ".dxf", then "." and the format.
    void setFormat(const QString& format);
    // The folder and the name joined and cleaned, absolute.
    QString target() const;
    // The message line as shown, none while there is none.
    std::optional<QString> message() const;
    bool warnsOverwrite() const { return m_warnedFor.has_value(); }
    // "Speichern": the target when the dialog may close, else none with the message set.
    std::optional<QString> ok();

    // The dialog's first line for n changes.
    static QString introText(qint64 changeCount);
    // The file name without a final ".dwg" or ".dxf" in any case.
    static QString withoutDrawingExtension(const QString& name);

private:
    CadSaveAsRequest m_request;
    QString m_dir;
    QString m_name;
    std::optional<QString> m_message;
    // The target the overwrite warning was given for: only a second "Speichern" on that very
    // path overwrites it.
    std::optional<QString> m_warnedFor;
};
