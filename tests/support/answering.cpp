/*
 * Answers one order through the same outbox steps the bridge uses: the acknowledgement's bytes are
 * staged under the claim token "answering" at index 0, the staged answer is added and the outbox
 * closed, then the durable batch is taken and the answer published. A failure reported in the
 * batch, or a publish that returns false, becomes an RvxError.
 */
#include "answering.h"

#include "core/booking/acknowledgement.h"
#include "core/delivery/answeroutbox.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

void answerAsTheBridgeDoes(const Settings &settings, const Clock &clock, const ProgramFolders &folders,
                           const QString &orderId, const QString &code) {
    const booking::Acknowledgement form(clock);
    // The staged answer holds the names the acknowledgement form gives for this order and code,
    // the outbox folder from the settings, and the code.
    const StagedAnswer staged{form.names(orderId, code), settings.text(Setting::xRVXUitgaand), code};
    ProgressRecord claim;
    claim.token = QStringLiteral("answering");
    AnswerOutbox outbox(folders.outgoingBackups());
    outbox.stage(claim, 0, staged.folder, form.bytes(orderId, code), settings.flag(Setting::RVXBackup));
    outbox.add({claim.token, 0, staged, false});
    outbox.close();
    const std::optional<AnswerOutbox::Batch> batch = outbox.takeDurable();
    if (!batch->failure.isEmpty())
        throw RvxError(batch->failure);
    if (!outbox.publish(claim, 0, staged))
        throw RvxError(
            QStringLiteral("Elke naam voor bevestiging %1 is bezet").arg(staged.names.constFirst()));
}
