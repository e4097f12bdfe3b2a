#pragma once

#include <QString>

// The program file and the copy of the version it replaces ("<name>.previous" beside it). Each change is a
// rename within the program's folder, so the program file is always one whole version.
class ProgramSwap {
public:
    explicit ProgramSwap(QString programPath);

    // Keeps the current program as the previous version. Throws RvxError.
    void keepPrevious();
    // Puts `newBuild` in the program's place, executable like the program. Throws RvxError.
    void install(const QString &newBuild);
    // Puts the previous version back. Throws RvxError.
    void rollBack();

    const QString &programPath() const { return program_; }
    QString previousPath() const;

private:
    QString program_;
};
