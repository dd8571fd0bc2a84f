/*
 * Forwards drawing lookups to one process-wide matcher, whose pointer is kept but not owned, and
 * falls back to a built-in matcher that finds nothing while the pointer is null.
 */
#include "core/cad/cad_services.h"

namespace {

class NoCadPlanMatch : public CadPlanMatch {
public:
    std::optional<QString> find(const QString&) const override { return std::nullopt; }
};

CadPlanMatch*& installedMatch()
{
    static CadPlanMatch* match = nullptr;
    return match;
}

} // namespace

std::optional<QString> CadPlanMatch::cadFor(const QString& pdfPath)
{
    static NoCadPlanMatch none;
    const CadPlanMatch* match = installedMatch();
    return (match ? *match : static_cast<const CadPlanMatch&>(none)).find(pdfPath);
}

void CadPlanMatch::setInstance(CadPlanMatch* match)
{
    installedMatch() = match;
}
