#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class RichTemplate;

// The preview of a text template on the templates page: the text filled with sample values on
// an A4 page of its own, without the letterhead, footer and logo of the print layout.
namespace TextTemplatePreview {

// One made-up value for every placeholder the templates offer.
const QHash<QString, QString>& sampleValues();
// The PDF of the content filled with the sample values (unknown placeholders stay in braces),
// titled `title`. Loads fonts, so screens call it on a worker; throws ZarnError when the
// document cannot be written.
QByteArray build(const RichTemplate& content, const QString& title);

} // namespace TextTemplatePreview
