// Entry point of the velmo program.
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velmo");
    QCoreApplication::setApplicationVersion(VELMO_VERSION);
    QCoreApplication::setOrganizationName("Wq");

    QCommandLineParser parser;
    parser.setApplicationDescription("Qualitative phase analysis of X-ray powder diffraction data");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}
