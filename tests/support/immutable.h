#pragma once

#include <QProcess>
#include <QString>

// Makes a file or folder unchangeable, even for root, who passes every permission check; undone when
// the guard ends. ok() is false where the file system has no such flag.
class Immutable {
public:
    explicit Immutable(QString path)
        : path_(std::move(path)) {
        ok_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    }
    ~Immutable() {
        if (ok_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
};
