// vantorell-standin: the stand-in of the chat service as a program, for the demo.
//
//   vantorell-standin [--port N] [--address 127.0.0.1|::1] [--certificate FILE --key FILE]
//                     [--operator LOGIN:PASSWORD[:DISPLAY NAME]]... [--no-visitors]
//                     [--http-port N] [--message-period MS] [--move-period MS] [--hostile]
//                     [--record FILE] [--control-port N]
//
// It serves the chat domain of Base/Endpoints.h (VANTORELL_CHAT_DOMAIN) on a loopback
// address only. Without a certificate the stream is not encrypted (the console uses TLS
// only when the server offers it); with one, the console must trust its authority.
// With --http-port it also serves the web front end's online-help page over plain HTTP on
// the same loopback address (point VANTORELL_WEB_FRONTEND at it), and the file a demo visitor
// sends (point VANTORELL_DATA_FILES at it too). --hostile fills the scenario with hostile data
// in place of the demo's. --record and --control-port are for tests that run the program: what
// the console sent, and commands that make the service act (StandInControl).
#include "tools/standin/DemoVisitors.h"
#include "tools/standin/HelpPage.h"
#include "tools/standin/LoopbackHttpServer.h"
#include "tools/standin/StandInControl.h"
#include "tools/standin/StandInServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorell-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in of the Vantorell chat service on loopback"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QStringLiteral("5222"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Loopback address."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption certificateOption(QStringLiteral("certificate"),
                                               QStringLiteral("PEM certificate for the chat domain."),
                                               QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("PEM private key."),
                                       QStringLiteral("file"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"),
                                            QStringLiteral("An operator account (repeatable)."),
                                            QStringLiteral("login:password[:display name]"));
    const QCommandLineOption quietOption(QStringLiteral("no-visitors"),
                                         QStringLiteral("No simulated visitors, histories or messages."));
    const QCommandLineOption httpOption(QStringLiteral("http-port"),
                                        QStringLiteral("Port of the web front end's help page."),
                                        QStringLiteral("port"));
    const QCommandLineOption periodOption(
        QStringLiteral("message-period"),
        QStringLiteral("Milliseconds between the visitors' messages (0: none)."), QStringLiteral("ms"),
        QStringLiteral("45000"));
    const QCommandLineOption moveOption(
        QStringLiteral("move-period"),
        QStringLiteral("Milliseconds between changes of the visitor list: arrivals, departures, chats "
                       "starting and ending (0: none)."),
        QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption hostileOption(QStringLiteral("hostile"),
                                           QStringLiteral("Hostile visitor data instead of the demo's."));
    const QCommandLineOption recordOption(QStringLiteral("record"),
                                          QStringLiteral("Appends what the console sends to this file."),
                                          QStringLiteral("file"));
    const QCommandLineOption controlOption(QStringLiteral("control-port"),
                                           QStringLiteral("Loopback port of the command line for tests."),
                                           QStringLiteral("port"));
    parser.addOptions({portOption, addressOption, certificateOption, keyOption, operatorOption, quietOption,
                       httpOption, periodOption, moveOption, hostileOption, recordOption, controlOption});
    parser.process(app);

    QTextStream err(stderr);
    StandInServer server;
    const QStringList operators = parser.values(operatorOption);
    for (const QString& entry : operators) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts.at(0).isEmpty()) {
            err << "bad --operator " << entry << "\n";
            return 2;
        }
        server.scenario().addOperator(parts.at(0), parts.at(1),
                                      parts.size() > 2 ? parts.mid(2).join(QLatin1Char(':')) : parts.at(0));
    }
    if (parser.isSet(certificateOption) &&
        !server.setCertificate(parser.value(certificateOption), parser.value(keyOption))) {
        err << "cannot read the certificate or its key\n";
        return 2;
    }
    const QHostAddress address(parser.value(addressOption));
    bool portOk = false;
    const quint16 port = parser.value(portOption).toUShort(&portOk);
    if (!portOk || !server.listen(address, port)) {
        err << "cannot listen on " << parser.value(addressOption) << " port " << parser.value(portOption)
            << " (loopback addresses only)\n";
        return 1;
    }
    LoopbackHttpServer web;
    if (parser.isSet(httpOption)) {
        const quint16 httpPort = parser.value(httpOption).toUShort(&portOk);
        if (!portOk || !address.isLoopback() || !web.listen(address, httpPort)) {
            err << "cannot listen on " << parser.value(addressOption) << " port " << parser.value(httpOption)
                << " for the help page\n";
            return 1;
        }
        HelpPage::addTo(web);
    }
    StandInControl control(server);
    if (parser.isSet(recordOption) && !control.record(parser.value(recordOption))) {
        err << "cannot write " << parser.value(recordOption) << "\n";
        return 1;
    }
    if (parser.isSet(controlOption)) {
        const quint16 controlPort = parser.value(controlOption).toUShort(&portOk);
        if (!portOk || !control.listenOn(address, controlPort)) {
            err << "cannot listen on " << parser.value(addressOption) << " port "
                << parser.value(controlOption) << " for commands\n";
            return 1;
        }
    }
    const int period = parser.value(periodOption).toInt();
    LoopbackHttpServer* files = parser.isSet(httpOption) ? &web : nullptr;
    if (parser.isSet(hostileOption))
        addHostileVisitors(server, period, files);
    else if (!parser.isSet(quietOption))
        addDemoVisitors(server, period, files, parser.value(moveOption).toInt());
    QTextStream(stdout) << "vantorell-standin: " << server.domain() << " on " << address.toString() << ":"
                        << port << (parser.isSet(certificateOption) ? " with TLS" : " without TLS")
                        << Qt::endl;
    return app.exec();
}
