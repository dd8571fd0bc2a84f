#pragma once

#include "core/data/zarn_row.h"

#include <QString>
#include <functional>

class QWidget;

// The list line of a notice below its recipient and subject: created, sent or still a draft, and
// the address; times local as "TT.MM.JJJJ HH:MM".
QString noticeDetailLine(const ZarnRow& notice);
// Whether the stored path may be opened as the file of that extension (".pdf", ".eml").
bool noticeFileOpens(const QString& path, const QString& extension);

// Shows the project's notices over `context` ("notices", newest first) as they load, with
// their files and, for drafts, "Versendet", which marks the notice as sent by the acting person.
// `closed` when the dialog closes. A null context opens nothing.
void showNoticesDialog(QWidget* context, const QString& projectId, std::function<void()> closed = {});
