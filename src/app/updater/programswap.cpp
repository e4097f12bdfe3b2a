/*
 * Manages three files beside the program. stage writes "<program>.new", keepPrevious copies the
 * program to "<program>.previous", install renames the staged file over the program, and rollBack
 * copies the kept version back.
 */
#include "updater/programswap.h"

#include "core/platform/atomicfile.h"
#include "core/update/programbackup.h"
#include "core/update/releasesignature.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

// rwxr-xr-x, added to the program's own mode when the build is staged.
constexpr QFileDevice::Permissions executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

ProgramSwap::ProgramSwap(QString programPath)
    : program_(std::move(programPath)) {}

QString ProgramSwap::stagedPath() const {
    return program_ + QStringLiteral(".new");
}

QString ProgramSwap::previousPath() const {
    return program_ + QStringLiteral(".previous");
}

void ProgramSwap::keepPrevious() {
    copyFileAtomically(program_, previousPath(), QFile::permissions(program_));
}

void ProgramSwap::stage(const QString &newBuild) {
    // The download carries no mode of its own; the program keeps the one it had, and can be run.
    copyFileAtomically(newBuild, stagedPath(), QFile::permissions(program_) | executable);
    // A missing signature is the check's to refuse, with its own reason.
    if (QFileInfo::exists(signatureFileOf(newBuild)))
        copyFileAtomically(signatureFileOf(newBuild), signatureFileOf(stagedPath()),
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void ProgramSwap::discardStaged() {
    QFile::remove(stagedPath());
    QFile::remove(signatureFileOf(stagedPath()));
}

// rename replaces the program in one step within its folder; when it fails, errno goes into the
// thrown error.
void ProgramSwap::install() {
    if (std::rename(QFile::encodeName(stagedPath()).constData(), QFile::encodeName(program_).constData()) !=
        0)
        throwWriteFailure(program_, errno);
    // Once the rename is done, the staged signature has no build beside it.
    QFile::remove(signatureFileOf(stagedPath()));
    syncFolder(QFileInfo(program_).absolutePath());
}

void ProgramSwap::rollBack() {
    // The ".previous" copy stays in place, and its mode is given to the restored program.
    copyFileAtomically(previousPath(), program_, QFile::permissions(previousPath()));
}
