#pragma once

#include <QString>

// The program file, the new build staged beside it ("<name>.new", with its signature) and the copy of the
// version it replaces ("<name>.previous"). Each change of the program file is a rename within its folder,
// so it is always one whole version.
class ProgramSwap {
public:
    explicit ProgramSwap(QString programPath);

    // Copies `newBuild` and its signature beside the program, executable like the program, so that what is
    // checked is what is installed: the download's folder may be written by others. Throws RvxError.
    void stage(const QString &newBuild);
    // Removes a staged build that is not installed.
    void discardStaged();
    // Keeps the current program as the previous version. Throws RvxError.
    void keepPrevious();
    // Renames the staged build over the program. Throws RvxError.
    void install();
    // Puts the previous version back. Throws RvxError.
    void rollBack();

    const QString &programPath() const { return program_; }
    QString stagedPath() const;
    QString previousPath() const;

private:
    QString program_;
};
