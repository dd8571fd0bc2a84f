#pragma once

#include "core/ava/lv_export.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class AvaXmlWriter;

// The ÖNORM A 2063 export of an LV: its mapping onto service groups (LG) and sub-groups (ULG) of
// at most 99 each, with at most 99 positions per ULG numbered LG.ULG.Pos plus an index letter.
class OnormExport {
public:
    struct _Ulg {
        QString nr;
        QString title;
        QString text;
        // Row indices in LV order.
        QList<int> positions;
        // Row index -> (two-character position number, index letter or "").
        QHash<int, std::pair<QString, QString>> numbers;
    };
    struct _Lg {
        QString nr;
        QString title;
        QString text;
        QList<_Ulg> ulgs;
    };
    struct _Plan {
        QList<LvExportIssue> issues;
        QList<_Lg> groups;
    };

    // What the editor shows before the export.
    static QList<LvExportIssue> check(const ZarnRows& rows, const QString& title);
    // Row id -> ÖNORM number (01.02.03A) of every position; empty when the plan is blocked.
    static QList<std::pair<QString, QString>> numbers(const ZarnRows& rows, const QString& title);
    // The tender document (.onlv) without prices for the price offer procedure; a blocking plan
    // issue throws a ZarnError of the blocking messages, one a line.
    static QString build(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                         const QString& author);
    // A bidder's priced offer on that LV: the same document with the bidder and each position's
    // "calculation_unit_price" as its unit price.
    static QString buildOffer(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                              const QString& author, const QString& bidder);
    // The ÖNORM unit of a spelling; nothing when ÖNORM has none.
    static std::optional<QString> unit(const QString& text);

    // The plan and the text rules the document writer shares.
    static _Plan _plan(const ZarnRows& rows, const QString& title);
    static std::optional<QString> _headingNr(const QString& positionNo);
    static bool _roundsAway(double quantity);
    static QString _clean(const QString& text);
    static QString _cut(const QString& text, int maxLength, const QString& fallback);
    // The document's parts: the positions of one ULG, one position's properties, a text as `p`
    // paragraphs, an amount with two decimals.
    static void _positions(AvaXmlWriter& xml, const ZarnRows& rows, const _Ulg& ulg, bool priced = false);
    static void _position(AvaXmlWriter& xml, const ZarnRow& row, bool priced = false);
    // The tender, or with a bidder the offer.
    static QString _document(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                             const QString& author, const QString& bidder);
    static void _text(AvaXmlWriter& xml, const QString& text);
    static QString _amount(double quantity);
};
