// The AVA page state's LV list and LV editor: opening a row, a new LV, reading an exchange file
// into a new or the open LV, deletion and the editor's callbacks.
#include "core/ava/ava_lv_import.h"
#include "core/ava/ava_page_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/oz_mask.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/ava_lv_import_store.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/files/exchange_file.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// How long the snack of an unreadable file stays.
constexpr int unreadableSnackMs = 4000;

// The file could not be read (as opposed to refused by the reader).
struct UnreadableFile {};

// What the worker read: the file's bytes and the reader's result.
struct ReadFile {
    // Kept beside the parsed result because the store request takes both.
    QByteArray bytes;
    AvaImportResult result;
};

// Callers may pass an empty function as `done`, and calling an empty std::function throws.
void finish(const std::function<void()>& done)
{
    if (done)
        done();
}

} // namespace

// Prepares the LV's editor nodes, reads its current row and opens it in the LV stage. With `raise`
// the reload counter rises too, which makes list reads already under way outdated.
void AvaPageState::openFreshTender(const ZarnRow& listed, bool raise)
{
    const QString tenderId = listed.text(QStringLiteral("id"));
    ZarnAsync::run(
        this,
        [tenderId] {
            CostControllingRepository repository(ZarnDatabase::instance());
            // Runs ahead of the read in the same task, so the row is fetched after anything this
            // writes, and a failure here leaves the page as it was.
            repository.ensureAvaLvEditorNodes(tenderId);
            return repository.avaTender(tenderId);
        },
        [this, listed, raise](std::optional<ZarnRow> fresh) {
            // The flags name what the change below touches: stage and open LV, and reload only
            // when the counter really rises. Keep both sides in step when adding a member.
            AvaChanges changes = AvaChanges(AvaChange::stage) | AvaChange::openLv;
            if (raise)
                changes |= AvaChange::reload;
            change(changes, [&] {
                m_stage = AvaPageRules::lvStage;
                // `fresh` is none when the tender was not found; the rule gets both rows and
                // settles what is opened.
                m_openTender = AvaPageRules::mergedTender(listed, fresh);
                if (raise)
                    ++m_reloadCounter;
            });
        },
        [this](std::exception_ptr error) { reportFailure(QStringLiteral("LV öffnen"), error); });
}

void AvaPageState::openTenderRow(const ZarnRow& listed)
{
    openFreshTender(listed, true);
}

// Reads the project's country on the worker, asks with the matching profile preselected, and
// leaves storing to createTender.
void AvaPageState::newTenderDialog()
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            const auto profile = UnifiedCoreRepository(ZarnDatabase::instance()).loadProjectProfile(projectId);
            // A project without a profile gives none rather than an empty code, so the choice of
            // the preselected profile can tell the two apart.
            return profile ? std::optional<QString>(profile->countryCode()) : std::nullopt;
        },
        [this](std::optional<QString> country) {
            if (!m_host)
                return;
            const QPointer<AvaPageState> self(this);
            m_host->newTender(AvaPageRules::avaProfileForCountry(country),
                              [self](std::optional<AvaNewLvAnswer> answer) {
                                  if (self && answer)
                                      self->createTender(*answer);
                              });
        },
        [this](std::exception_ptr error) { reportFailure(QStringLiteral("Neues LV"), error); });
}

// Stores a manual LV from the trimmed name and description and opens the row the repository
// returns.
void AvaPageState::createTender(const AvaNewLvAnswer& answer)
{
    const QString name = answer.name.trimmed();
    // Checked again here, since a host that answers without a dialog may give a blank name; "  "
    // trims to nothing and is not stored.
    if (name.isEmpty())
        return;
    ZarnAsync::run(
        this,
        [projectId = m_project.id, profile = answer.profileCode, name, description = answer.description.trimmed()] {
            return CostControllingRepository(ZarnDatabase::instance())
                .createManualAvaTender(projectId, profile, name, description);
        },
        [this](ZarnRow tender) {
            change(AvaChanges(AvaChange::openLv) | AvaChange::reload, [&] {
                m_openTender = std::move(tender);
                ++m_reloadCounter;
            });
        },
        [this](std::exception_ptr error) { reportFailure(QStringLiteral("LV anlegen"), error); });
}

// First step of the import: choose, read, check, confirm, store. Without `target` the file becomes
// a new LV, with it the file goes into that LV. `done` is handed from step to step and runs where
// the chain ends, be it by cancelling, refusal, failure or success.
void AvaPageState::importTenderFile(const std::optional<ZarnRow>& target, std::function<void()> done)
{
    if (!m_host) {
        finish(done);
        return;
    }
    const QPointer<AvaPageState> self(this);
    m_host->chooseFile(QStringLiteral("AVA-Datei einlesen"), AvaLvImport::fileExtensions(),
                       [self, target, done](std::optional<QString> path) {
                           if (self && path)
                               self->importTenderFrom(*path, target, done);
                           else
                               finish(done);
                       });
}

// Reads and parses the file on the worker while the host shows it as busy, then continues with
// checkTenderImport. Nothing is written to the database in this step.
void AvaPageState::importTenderFrom(const QString& path, const std::optional<ZarnRow>& target,
                                    std::function<void()> done)
{
    const QString fileName = QFileInfo(path).fileName();
    // Stays empty without a host, and a host that shows nothing may return an empty function as
    // well.
    std::function<void()> endBusy =
        m_host ? m_host->busy(QStringLiteral("„%1“ wird gelesen …").arg(fileName)) : std::function<void()>();
    // Called first in both outcomes, so the busy display is gone before a question or message
    // appears.
    const auto ended = [endBusy] {
        if (endBusy)
            endBusy();
    };
    ZarnTask::run(
        this,
        [path, fileName] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw UnreadableFile{};
            // Checked before readAll, so a file that is too large is refused without being loaded
            // into memory.
            ExchangeFile::checkSize(fileName, file.size());
            ReadFile read;
            read.bytes = file.readAll();
            // readAll does not throw; on an error it returns what it got so far. Without this
            // check a file cut short would be parsed as if it were complete.
            if (file.error() != QFileDevice::NoError)
                throw UnreadableFile{};
            read.result = AvaImportService::parse(read.bytes, fileName);
            return read;
        },
        [this, ended, fileName, target, done](const ReadFile& read) {
            ended();
            // `done` is passed on and not run here, because the import still has its checks and
            // the confirmation ahead.
            checkTenderImport(fileName, read.bytes, read.result, target, done);
        },
        [this, ended, done](std::exception_ptr error) {
            ended();
            try {
                // Rethrown to sort the failure by type: an unreadable file gives a short snack, a
                // refusal by the reader a dialog with its own text, anything else a general import
                // error.
                std::rethrow_exception(error);
            } catch (const UnreadableFile&) {
                if (m_host)
                    m_host->snackFor(QStringLiteral("Die ausgewählte Datei konnte nicht gelesen werden."),
                                     unreadableSnackMs);
            } catch (const AvaImportException& refusal) {
                if (m_host)
                    m_host->inform(QStringLiteral("Import nicht möglich"), refusal.message(), false);
            } catch (...) {
                if (m_host)
                    m_host->snack(QStringLiteral("Importfehler: ") + ZarnFailure::message(error));
            }
            // Stands after the catches so that it runs for each kind of failure, with or without a
            // host.
            finish(done);
        });
}

// Decides whether the file may go into an existing LV and then asks for confirmation. A new LV has
// neither offers nor a norm to conflict with, so it goes straight to the question.
void AvaPageState::checkTenderImport(const QString& fileName, const QByteArray& bytes, const AvaImportResult& result,
                                     const std::optional<ZarnRow>& target, std::function<void()> done)
{
    if (!target) {
        confirmTenderImport(fileName, bytes, result, target, done);
        return;
    }
    ZarnAsync::run(
        this,
        [tenderId = target->text(QStringLiteral("id"))] {
            return AvaLvImportStore(ZarnDatabase::instance()).target(tenderId);
        },
        [this, fileName, bytes, result, target, done](const AvaLvImportTarget& found) {
            // The file's norm is worked out with the help of the project's country, the LV's own
            // norm from its stored profile; a difference between them matters only through
            // normConflict.
            const LvNorm norm = AvaLvImport::importNorm(result, m_projectCountry);
            const LvNorm own = LvNorm::of(target->value(QStringLiteral("standard_profile")));
            std::optional<std::pair<QString, QString>> refusal;
            // Offers are tested first, and the norms are compared only when there are none. An LV
            // with offers and another norm therefore shows one message, the one about the offers.
            if (found.hasOffers)
                refusal = {QStringLiteral("Import nicht möglich"), AvaLvImport::offersRefusal()};
            else if (const std::optional<QString> conflict = AvaLvImport::normConflict(result, norm, own, found.nodes))
                refusal = {QStringLiteral("Anderer Normenkreis"), *conflict};
            if (refusal) {
                if (m_host)
                    m_host->inform(refusal->first, refusal->second, false);
                finish(done);
                return;
            }
            confirmTenderImport(fileName, bytes, result, target, done);
        },
        [this, done](std::exception_ptr error) {
            reportFailure(QStringLiteral("Einlesen"), error);
            finish(done);
        });
}

// Asks with a summary of the file and stores only on confirmation. The stored LV becomes the open
// one, whether it is new or was the target.
void AvaPageState::confirmTenderImport(const QString& fileName, const QByteArray& bytes, const AvaImportResult& result,
                                       const std::optional<ZarnRow>& target, std::function<void()> done)
{
    if (!m_host) {
        finish(done);
        return;
    }
    const LvNorm norm = AvaLvImport::importNorm(result, m_projectCountry);
    // Holds its own copies, since the answer may come long after this method has returned. The
    // same norm goes into the request and the summary, so what is confirmed is what is stored.
    AvaLvImportRequest request{m_project.id, fileName, bytes, result, norm.code(), target};
    const QPointer<AvaPageState> self(this);
    m_host->confirmImport(
        AvaLvImport::summary(fileName, result, norm, target.has_value()),
        [self, request = std::move(request), done](bool confirmed) {
            // The state may have gone while the question was open; that counts as cancelled, and
            // `done` still runs.
            if (!self || !confirmed) {
                finish(done);
                return;
            }
            ZarnAsync::run(
                self.data(), [request] { return AvaLvImportStore(ZarnDatabase::instance()).store(request); },
                [self, snack = AvaLvImport::storedSnack(request.result), done](ZarnRow tender) {
                    // The row and the counter change in one step, so the editor and the lists are
                    // told of the import together.
                    self->change(AvaChanges(AvaChange::openLv) | AvaChange::reload, [&] {
                        self->m_openTender = std::move(tender);
                        ++self->m_reloadCounter;
                    });
                    if (self->m_host)
                        self->m_host->snack(snack);
                    finish(done);
                },
                [self, done](std::exception_ptr error) {
                    // Shown as a dialog with selectable text, unlike the refusals above, so that
                    // the database's message can be copied.
                    if (self->m_host)
                        self->m_host->inform(QStringLiteral("Einlesen konnte nicht gespeichert werden"),
                                             QStringLiteral("Die Datei wurde gelesen, aber das Leistungsverzeichnis "
                                                            "konnte nicht in der Datenbank gespeichert werden.\n\n") +
                                                 ZarnFailure::message(error),
                                             true);
                    finish(done);
                });
        });
}

// Asks first, then deletes on the worker. Without a host there is nobody to confirm, so nothing is
// deleted.
void AvaPageState::deleteTender(const ZarnRow& tender)
{
    if (!m_host)
        return;
    const QString code = tender.text(QStringLiteral("tender_code"));
    AvaQuestion question;
    question.title = QStringLiteral("Leistungsverzeichnis löschen?");
    question.text = code + QStringLiteral(" · ") + tender.text(QStringLiteral("title")) +
                    QStringLiteral("\n\nDas LV mit allen Positionen und Gliederungen wird gelöscht. Die originale "
                                   "Importdatei und das Importprotokoll bleiben zur Nachvollziehbarkeit archiviert.");
    question.confirmLabel = QStringLiteral("Löschen");
    const QPointer<AvaPageState> self(this);
    // Only the id and the code are kept for the answer; the code is needed for the message once
    // the row is gone.
    m_host->ask(question, [self, tenderId = tender.text(QStringLiteral("id")), code](bool confirmed) {
        if (!confirmed || !self)
            return;
        ZarnAsync::run(
            self.data(), [tenderId] { CostControllingRepository(ZarnDatabase::instance()).deleteAvaTender(tenderId); },
            [self, tenderId, code] {
                // Judged after the deletion, not when the question was asked, because another LV
                // may have been opened meanwhile. Deleting A while B is open raises only the
                // reload and leaves B in the editor.
                const bool open = self->m_openTender && self->m_openTender->text(QStringLiteral("id")) == tenderId;
                self->change(open ? AvaChanges(AvaChange::openLv) | AvaChange::reload : AvaChanges(AvaChange::reload),
                             [&] {
                                 if (open)
                                     self->m_openTender.reset();
                                 ++self->m_reloadCounter;
                             });
                if (self->m_host)
                    self->m_host->snack(code + QStringLiteral(" wurde gelöscht."));
            },
            [self](std::exception_ptr error) { self->reportFailure(QStringLiteral("Löschen"), error); });
    });
}

// Leaves the reload counter alone, so reads under way stay current and the lists are not fetched
// again on this account.
void AvaPageState::closeEditor()
{
    change(AvaChange::openLv, [&] { m_openTender.reset(); });
}

// Stores the new profile, adjusts the OZ mask if needed and reopens the LV with the changed row.
// On failure the open row keeps its old profile.
void AvaPageState::changeTenderProfile(const ZarnRow& tender, const QString& profileCode, std::function<void()> done)
{
    const QString tenderId = tender.text(QStringLiteral("id"));
    ZarnAsync::run(
        this,
        [tenderId, profileCode] {
            ZarnDatabase& database = ZarnDatabase::instance();
            CostControllingRepository(database).updateAvaTenderProfile(tenderId, profileCode);
            AvaLvStructureRepository structure(database);
            const LvNorm norm = LvNorm::of(profileCode);
            // A mask the new norm also allows is kept; only one it does not allow is replaced by
            // that norm's default.
            if (!norm.allowsMask(structure.mask(tenderId)))
                structure.setMask(tenderId, norm.defaultMask());
        },
        [this, tender, profileCode, done] {
            change(AvaChanges(AvaChange::openLv) | AvaChange::reload, [&] {
                // The caller's row is copied and only its profile replaced, without reading the
                // tender again; its other values are those the caller had.
                ZarnRow changed = tender;
                changed.insert(QStringLiteral("standard_profile"), profileCode);
                m_openTender = std::move(changed);
                ++m_reloadCounter;
            });
            finish(done);
        },
        [this, done](std::exception_ptr error) {
            reportFailure(QStringLiteral("Normenkreis ändern"), error);
            finish(done);
        });
}

// Leaves the editor for the offers stage after an offer import. All four members change in one
// step, so no listener sees the offers stage with the LV still open.
void AvaPageState::offerImportEnded()
{
    change(AvaChanges(AvaChange::stage) | AvaChange::openLv | AvaChange::reload, [&] {
        m_openTender.reset();
        // Done: a later opening of the LV does not start another offer import.
        m_editorAction.reset();
        m_stage = AvaPageRules::offersStage;
        ++m_reloadCounter;
    });
}

// Gathers what the LV editor needs: the project's data, the profile labels and callbacks into this
// state. The callbacks are guarded because the editor may outlive the state, and those that take a
// `done` run it even then, so the editor is not left waiting.
LvEditorInputs AvaPageState::editorInputs(const ZarnRow& tender)
{
    LvEditorInputs inputs;
    inputs.tender = tender;
    inputs.projectId = m_project.id;
    inputs.projectNumber = m_project.number;
    inputs.projectName = m_project.name;
    inputs.defaultVatPercent = AvaPageRules::invoiceDefaultVatPct(m_projectCountry);
    for (const auto& [code, label] : AvaPageRules::profiles())
        inputs.profileLabels.insert(code, label);
    // Only read here, not used up: the action stays pending for further calls until
    // offerImportEnded clears it. Empty means no action.
    inputs.pendingAction = m_editorAction.value_or(QString());
    const QPointer<AvaPageState> self(this);
    inputs.onClose = [self] {
        if (self)
            self->closeEditor();
    };
    // Works on the row these inputs were built with, not on whichever LV is open at the time of
    // the call; the profile change and the file import do the same.
    inputs.onDelete = [self, tender] {
        if (self)
            self->deleteTender(tender);
    };
    inputs.onProfileChanged = [self, tender](const QString& code, std::function<void()> done) {
        if (self)
            self->changeTenderProfile(tender, code, std::move(done));
        else
            finish(done);
    };
    inputs.onImportFile = [self, tender](std::function<void()> done) {
        if (self)
            self->importTenderFile(tender, std::move(done));
        else
            finish(done);
    };
    // With the state gone the picker answers none, which the editor sees as a cancelled choice.
    inputs.onPickClassification = [self](const QString& search, std::function<void(std::optional<ZarnRow>)> done) {
        if (self)
            self->pickMasterCostItem(search, std::move(done));
        else
            done(std::nullopt);
    };
    inputs.onOfferImported = [self] {
        if (self)
            self->offerImportEnded();
    };
    return inputs;
}
