// The LV editor's offer import and its copy from another LV (the rest of LvEditorState is in
// lv_editor_state.cpp).
#include "core/ava/lv_norm.h"
#include "core/ava/lv_offer_rules.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/files/exchange_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"
#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <QFile>

namespace {

const QString offerAction = QStringLiteral("Angebot einlesen");
const QString copyAction = QStringLiteral("Aus anderem LV");

} // namespace

// Only the file choice happens here; readOffer and storeOffer carry on from their callbacks. Each
// way out ends in offerTold, directly or through offerEnded, so a start action waiting for the
// import gets its answer after a cancel or a failure too.
void LvEditorState::importOffer()
{
    if (m_busy || m_loading) {
        // Another command runs: nothing starts, and its busy state stays.
        offerTold();
        return;
    }
    const LvNorm norm = LvNorm::of(profileCode());
    FileDialogRequest request;
    request.title = LvOfferRules::dialogTitle(norm);
    request.allowedExtensions = norm.offerFormats();
    // Set by hand around the dialog: commands asked for while it is open are turned away by their
    // own busy check.
    m_busy = true;
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    m_busy = false;
    if (!path || path->isEmpty()) {
        offerEnded();
        return;
    }
    readOffer(*path);
}

void LvEditorState::readOffer(const QString& path)
{
    setExportBusy();
    // The work gets a copy of the path and no editor state; the profile is read in the callback,
    // once the file is there.
    ZarnTask::run(
        this, [path] { return OfferFiles::read(ZarnPath::fileName(path), ExchangeFile::read(path)); },
        [this, path](OfferFile file) {
            m_busy = false;
            emit changed(busyChanged);
            if (const std::optional<QString> refused = LvOfferRules::refusal(file, LvNorm::of(profileCode()))) {
                m_host.toast(*refused);
                return offerEnded();
            }
            // The view may have gone while the file was read: then no dialog opens and the offer
            // is dropped.
            if (!m_host.shown())
                return offerEnded();
            m_busy = true;
            const std::optional<QString> typed =
                m_host.offerBidder(LvOfferRules::prompt(file, ZarnPath::fileName(path)));
            m_busy = false;
            // A cancelled dialog gives an empty string here, so it ends the import just as a name
            // made of blanks does.
            const QString bidder = typed.value_or(QString()).trimmed();
            if (bidder.isEmpty())
                return offerEnded();
            storeOffer(file, bidder);
        },
        [this](std::exception_ptr error) {
            m_busy = false;
            // The failure is told right here, so offerEnded is called without it.
            m_host.toast(QStringLiteral("Angebot konnte nicht gelesen werden: ") + ZarnFailure::message(error));
            offerEnded();
        });
}

OfferPrices LvEditorState::_offerPricesForLv(const OfferFile& file) const
{
    return LvOfferRules::pricesForLv(file, m_rows, _meta().tenderTitle);
}

// Stores the attachments first and the prices second. The import is the success callback of the
// file task, so an exception while writing leaves the prices unstored; files written before it are
// not taken back.
void LvEditorState::storeOffer(const OfferFile& file, const QString& bidder)
{
    setExportBusy();
    // The captures are evaluated now: prices, project and LV are fixed before an attachment is
    // written, and the callbacks need no reference to the file.
    const auto import = [this, bidder, discount = file.discountPercent, note = file.summary,
                         prices = _offerPricesForLv(file), projectId = m_inputs.projectId, tenderId = tenderId()] {
        ZarnAsync::run(
            this,
            [=] {
                ZarnDatabase& database = ZarnDatabase::instance();
                CostControllingRepository costs(database);
                return AvaLvStructureRepository(database).importOfferPrices(bidder, discount, note, prices, projectId,
                                                                            tenderId, costs);
            },
            [this, bidder, discount](const LvOfferImport& result) {
                m_host.toast(LvOfferRules::summary(bidder, result, discount));
                offerEnded();
            },
            [this](std::exception_ptr error) { offerEnded(error, offerAction); });
    };
    if (file.attachments.isEmpty())
        return import();
    // The attachments first, into the project's folder under safe names.
    ZarnTask::run(
        this,
        [this, attachments = file.attachments, bidder] {
            for (const OfferAttachment& attachment : attachments)
                _writeFile(LvOfferRules::attachmentName(bidder, attachment.name), attachment.bytes);
        },
        import, [this](std::exception_ptr error) { offerEnded(error, offerAction); });
}

// The common end of an import that got past the busy check: the command state first, then settled,
// and the waiting start action last.
void LvEditorState::offerEnded(std::exception_ptr error, const QString& action)
{
    exportEnded(action, error);
    emit settled();
    offerTold();
}

void LvEditorState::offerTold()
{
    // The flag is cleared before the callback, so a start is answered at most once, even if the
    // callback begins another import. With the view gone it is used up without a call.
    if (!std::exchange(m_offerAction, false))
        return;
    if (m_inputs.onOfferImported && m_host.shown())
        m_inputs.onOfferImported();
}

// Runs in three steps: list the project's tenders, let the user choose one, then load its rows as
// drafts and hand them to insertDrafts.
void LvEditorState::openCopyFromTender()
{
    if (m_busy || m_loading || blocked())
        return;
    if (saveFirst([this] { openCopyFromTender(); }))
        return;
    setExportBusy();
    ZarnAsync::run(
        this,
        [projectId = m_inputs.projectId] {
            return CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId);
        },
        [this](const ZarnRows& tenders) {
            exportEnded(copyAction);
            const LvNorm norm = LvNorm::of(profileCode());
            const QList<LvCopyCandidate> candidates = LvOfferRules::copyCandidates(tenders, tenderId(), norm);
            if (!m_host.shown())
                return;
            if (candidates.isEmpty()) {
                // Tells a project without another LV from one whose other LVs yield no candidate
                // under this norm.
                const bool others = std::any_of(tenders.cbegin(), tenders.cend(), [this](const ZarnRow& tender) {
                    return tender.text(QStringLiteral("id")) != tenderId();
                });
                m_host.toast(LvOfferRules::noCandidates(others, norm));
                return;
            }
            m_busy = true;
            const std::optional<LvCopyChoice> choice = m_host.copyFromTender(candidates);
            m_busy = false;
            if (!choice || choice->tenderId.isEmpty())
                return;
            QString profile;
            // Looked up by id in the list that was offered; adopt needs the profile after the
            // insertion.
            for (const LvCopyCandidate& candidate : candidates)
                if (candidate.tenderId == choice->tenderId)
                    profile = candidate.profileCode;
            setExportBusy();
            ZarnAsync::run(
                this,
                [choice = *choice] {
                    return AvaLvStructureRepository(ZarnDatabase::instance())
                        .draftsFromTender(choice.tenderId, choice.positions, choice.prices);
                },
                [this, profile](const QList<LvDraft>& drafts) {
                    exportEnded(copyAction);
                    // insertDrafts gives up while m_busy is set, so the loading has to be ended
                    // first. The profile is adopted only if the insertion brought no error; an
                    // empty list of drafts ends without a message or an adoption.
                    insertDrafts(drafts, true, false, std::nullopt, 0, false,
                                 [this, profile](const LvEditResult& result) {
                                     if (!result.error)
                                         adopt(profile);
                                 });
                },
                [this](std::exception_ptr error) { exportEnded(copyAction, error); });
        },
        [this](std::exception_ptr error) { exportEnded(copyAction, error); });
}
