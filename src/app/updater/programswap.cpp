#include "updater/programswap.h"

#include "core/update/programbackup.h"

#include <QFile>

namespace {

constexpr QFileDevice::Permissions executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

ProgramSwap::ProgramSwap(QString programPath)
    : program_(std::move(programPath)) {}

QString ProgramSwap::previousPath() const {
    return program_ + QStringLiteral(".previous");
}

void ProgramSwap::keepPrevious() {
    copyFileAtomically(program_, previousPath(), QFile::permissions(program_));
}

void ProgramSwap::install(const QString &newBuild) {
    // The download carries no mode of its own; the program keeps the one it had, and can be run.
    copyFileAtomically(newBuild, program_, QFile::permissions(program_) | executable);
}

void ProgramSwap::rollBack() {
    copyFileAtomically(previousPath(), program_, QFile::permissions(previousPath()));
}
