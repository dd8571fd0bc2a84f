#pragma once

#include "core/data/zarn_row.h"

#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

using ordered_json = nlohmann::ordered_json;

// `ava import <file>`: the file read as the LV import reads it, every field of the result.
ordered_json probeAvaImport(const QStringList& words);
// `ava sia-read <file>`: a SIA 451 file (a .crbx/.crb through its container) as the document read.
ordered_json probeAvaSiaRead(const QStringList& words);
// `ava xlsx <file>`: the first sheet's rows and outline levels.
ordered_json probeAvaXlsx(const QStringList& words);
// `ava paste --mask <mask> <file>`: the drafts the LV paste parser makes of a file.
ordered_json probeAvaPaste(const QStringList& words);
// `ava offer <file>`: the offer file as the LV editor reads it.
ordered_json probeAvaOffer(const QStringList& words);
// The nodes of such a result as LV node rows, node i as the row "import-i"; nothing when the JSON
// is no import result.
std::optional<ZarnRows> probeAvaImportRows(const ordered_json& json);
