#pragma once

#include "core/ava/lv_export.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>

class AvaXmlWriter;
class OzMask;

// The GAEB DA XML 3.3 export of an LV as the tender sent to bidders (exchange phase 83, .X83),
// and the check whether GAEB can express the LV at all.
class GaebExport {
public:
    // What stands against the export; empty when the LV is fit for GAEB.
    static QList<LvExportIssue> check(const ZarnRows& rows, const OzMask& mask);
    // The document; never fails on content (an LV the check rejects gives a non-conforming file).
    static QString build(const ZarnRows& rows, const OzMask& mask, const LvExportMeta& meta);
    // A position without quantity (null) and with a blank unit: written as a remark.
    static bool isTextPosition(const ZarnRow& row);

    // The comparison form of an ordinal number: no white space, no ".", upper case.
    static QString _norm(const QString& text);
    // The last non-empty segment between dots; the text itself when it has none.
    static QString _last(const QString& text);
    // The element holding one `p` with one `span` per line.
    static void _text(AvaXmlWriter& xml, const QString& element, const QString& text);
    static void _remark(AvaXmlWriter& xml, const QString& id, const QString& outline, const QString& detail);
};
