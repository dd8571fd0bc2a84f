#pragma once

#include "core/ava/lv_export.h"
#include "core/ava/oz_mask.h"
#include "core/ava/sia451.h"
#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A question of the LV exports as the screen shows it: a title, a lead text, rows with an icon
// each, a closing line and the buttons from left to right. The first button cancels.
struct LvExportPrompt {
    enum class Icon { none, error, info };
    struct Line {
        QString text;
        Icon icon = Icon::none;
    };
    struct Button {
        QString label;
        // The control's key; empty for none.
        QString key;
        int answer = 0;
    };

    QString title;
    QString text;
    QList<Line> lines;
    QString more;
    QList<Button> buttons;
    int width = 560;
};

// How the LV goes to bidders as a file, without a screen: the file-name stem, the header data,
// the bidder check, the CRBX chapters and the writers, and where the file goes. Plain synchronous
// code; the editor runs the writers on a worker with copies of its rows.
class LvBidderExport {
public:
    enum class Format { excel, gaeb, onorm, crbx };
    // The answers of the bidder check.
    enum Answer { cancel = 0, renumber = 1, go = 2 };

    // What the editor holds of the tender and its project.
    struct Source {
        ZarnRow tender;
        QString projectId;
        QString projectNumber;
        QString projectName;
        double vatPercent = 0.0;
    };

    // The tender's code ("LV" when it has none), its title and the day, made file-name safe:
    // LV01_Rohbau_Haus_A_2026-03-05.
    static QString fileStem(const ZarnRow& tender, const ZarnDateTime& now);
    // The header data of every export; `moneySymbol` is the money format's currency.
    static LvExportMeta meta(const Source& source, const QString& moneySymbol, const ZarnDateTime& now);

    // GAEB's check under the mask, then the profile's problems (Excel and GAEB).
    static QList<LvExportIssue> standardIssues(const ZarnRows& rows, const OzMask& mask, const QString& profileCode);
    // Only the profile's blocking problems, then the ÖNORM plan's issues.
    static QList<LvExportIssue> onormIssues(const ZarnRows& rows, const QString& profileCode, const QString& title);
    static bool anyBlocking(const QList<LvExportIssue>& issues);
    // The bidder check's dialog of the issues (at least one): 12 rows, then the count of the rest.
    static LvExportPrompt checkPrompt(const QList<LvExportIssue>& issues);
    // The notice that CRBX cannot be written yet: the first 10 problems (or that there is no
    // chapter), then the count of the rest; one button.
    static LvExportPrompt crbxPrompt(const QStringList& problems);
    // Whether the LV has gone to the bidders; "Als versendet markieren" answers 1.
    static LvExportPrompt sentPrompt();

    // The file name, the bytes and the message (the file name follows it) of one export.
    // `company` is the author's firm name (the ÖNORM writer names "ZARNOVA" for a blank one);
    // `chapters` the CRBX chapters.
    struct File {
        QString name;
        QByteArray bytes;
        QString message;
    };
    static File build(Format format, const ZarnRows& rows, const OzMask& mask, const LvExportMeta& meta,
                      const QString& stem, const QString& company, double vatPercent,
                      const QList<Sia451Chapter>& chapters = {});

    // The bytes as the file of that name (made safe, so it stays in the folder) in the project's
    // report folder, replacing one of that name in one step; the file's path. Throws ZarnError.
    static QString write(const QString& projectNumber, const QString& projectId, const QString& name,
                         const QByteArray& bytes);
};
