#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DravelRVX"));
    QApplication::setApplicationVersion(QStringLiteral(RVX_VERSION));
    QTextStream(stdout) << "DravelRVX " << QApplication::applicationVersion()
                        << ": het hoofdscherm volgt in een latere versie.\n";
    return 0;
}
