#include "Network/Endpoints.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(Endpoints::version());
    qDebug().noquote() << QCoreApplication::applicationVersion();
    return 0;
}
