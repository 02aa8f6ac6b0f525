// Arbitrary bytes as a servers file: every section is read as each kind of description.

#include "dataclient/QzDBClient.h"
#include "dataclient/ServersIniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Writes the input to a file and reads each section it yields through the DCOM, socket and web
// properties in turn, whatever connection type the section states, so all three readers meet every
// section.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("appserver.ini"));
    {
        // The inner block destroys the QFile, which flushes and closes it, before the ini reader
        // opens the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TIntrConnectionBroker& session = *GetBrokerEntry();
    TServersIniFile ini(path);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& section : sections) {
        ini.ReadConnectionType(section);
        ini.ReadConnectProperties(session.DCOMProperties(), section, session.Aliases());
        ini.ReadConnectProperties(session.SocketProperties(), section, session.Aliases());
        ini.ReadConnectProperties(session.WebProperties(), section, session.Aliases());
    }
    return 0;
}
