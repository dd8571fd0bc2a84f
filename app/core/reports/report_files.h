#pragma once

#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>

// Where generated documents go: one folder per project under "Berichte" in the data folder,
// with file names safe for Windows. Plain synchronous file work that throws ZarnError; screens
// run it on a worker.
class ReportFiles {
public:
    // The data folder's "Berichte/<safe(label)>", created with its parents; the fallback
    // stands in for an empty label (the project id for a project without a number).
    static QString projectDirectory(const QString& label, const QString& fallback);
    // The bytes as "<safe(name)>.pdf" in the project folder, replacing a file of that name in
    // one step; the file's path.
    static QString writeToProject(const QString& label, const QString& fallback, const QString& name,
                                  const QByteArray& pdf);
    // The bytes as the file at the path, replacing one there in one step.
    static void writeBytes(const QString& path, const QByteArray& bytes);
    // Runs of reserved characters and white space become one "_"; a name of dots only "_",
    // so no part of a path names its folder or the one above.
    static QString safe(const QString& text);
    // "2026-03-05".
    static QString dateStamp(const ZarnDateTime& time);
    // Shows the file in its program; a failure goes to the debug log only.
    static void open(const QString& path);
    // Shows the folder that holds the file; a failure goes to the debug log only.
    static void reveal(const QString& path);
};

// The notice that charges a company with the costs of a damage: a one-page letter as PDF in
// the project's report folder and beside it an unsent e-mail with the letter attached.
class DamageNoticeFiles {
public:
    struct Written {
        QString eml;
        QString pdf;
    };

    // Both files, named "Mitteilung_<code>_<company>_<date>" made safe; files of the same name
    // are replaced. When the e-mail cannot be written, the letter stays.
    static Written write(const QString& body, const QString& recipient, const QString& projectId,
                         const QString& projectName, const QString& projectNumber, const QString& company,
                         const QString& chargeCode, const QString& subject);
    // The letter, in the built-in Helvetica faces, texts unchanged.
    static QByteArray pdf(const QString& body, const QString& projectName, const QString& projectNumber,
                          const QString& company, const QString& subject);
    // The unsent MIME message with the text part and the PDF attachment, lines ending CR LF.
    static QString eml(const QByteArray& attachment, const QString& attachmentName, const QString& body,
                       const QString& subject, const QString& recipient);
};
