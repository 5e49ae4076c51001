// An upstream's reply to the version query as the update service reads it, and its copy in the catalogue. The
// first three lines of the input are the product model asked about, a package name and a version; the rest is
// the reply's body.
// Oracle: the catalogue gives back what it stored and names the same hosts as the answer, and it writes one file
// named after a usable product model and nothing else; the "reference" text is the answer's data; a package URL
// found in the answer is one the answer names, on a host it names, and its base name is the package's.
#include "fuzzsupport.h"
#include "service/catalogue.h"
#include "service/upstreamanswer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QTemporaryDir* g_folder = nullptr;

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    g_folder = new QTemporaryDir;
    FUZZ_CHECK(g_folder->isValid());
    std::atexit([] { delete g_folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    QList<QByteArray> head;
    int at = 0;
    while (head.size() < 3) {
        const int end = input.indexOf('\n', at);
        if (end < 0)
            return 0;
        head << input.mid(at, end - at);
        at = end + 1;
    }
    const QString productModel = QString::fromUtf8(head[0]);
    const QString package = QString::fromUtf8(head[1]);
    const QString version = QString::fromUtf8(head[2]);
    // As the upstream query reads a reply.
    const QJsonObject answer = QJsonDocument::fromJson(input.mid(at)).object();
    // What is stored or passed on as JSON text is compared as the answer reads after one trip through Qt's own
    // JSON text: Qt writes a whole number above 2^53 with digits that read back as a neighbouring double
    // (123012345678901234 comes back as 123012345678901232).
    const QJsonObject answerAsWritten = QJsonDocument::fromJson(QJsonDocument(answer).toJson()).object();

    const QStringList hosts = UpstreamAnswer::namedHosts(answer);
    for (const QString& host : hosts)
        FUZZ_CHECK(!host.isEmpty() && host == host.toLower() && hosts.count(host) == 1);

    const QJsonObject reference = QJsonDocument::fromJson(UpstreamAnswer::referenceText(answer).toUtf8()).object();
    FUZZ_CHECK(reference.size() == 1);
    FUZZ_CHECK(reference.value(QLatin1String("data")).toObject() ==
               answerAsWritten.value(QLatin1String("data")).toObject());

    const QString url = UpstreamAnswer::packageUrl(answer, productModel, package, version);
    if (!url.isEmpty()) {
        const QJsonObject answerData = answer.value(QLatin1String("data")).toObject();
        QStringList named{answerData.value(QLatin1String("firewareurl")).toString()};
        for (const QJsonValue& entry : answerData.value(QLatin1String("reference")).toArray())
            named << entry.toObject().value(QLatin1String("firewareurl")).toString();
        FUZZ_CHECK(named.contains(url));
        const QString host = QUrl(url).host().toLower();
        FUZZ_CHECK(host.isEmpty() || hosts.contains(host));
        FUZZ_CHECK(package == productModel || UpstreamAnswer::packageBaseName(url) == package);
    }
    const QString baseName = UpstreamAnswer::packageBaseName(url);
    FUZZ_CHECK(!baseName.contains(QLatin1Char('/')) && !baseName.contains(QLatin1Char('.')));

    // The catalogue, in a folder of its own inside the temporary one.
    const QString folder = g_folder->filePath(QStringLiteral("catalogue"));
    const Catalogue catalogue(folder);
    const bool stored = catalogue.store(productModel, answer);
    const QStringList top = entriesOf(g_folder->path());
    FUZZ_CHECK(top.isEmpty() || top == QStringList{QStringLiteral("catalogue")});
    if (Catalogue::isUsableName(productModel)) {
        // A name too long for the file system cannot be stored; the service then answers without its copy.
        if (!stored && QFile::encodeName(productModel).size() > 200) {
            QDir(folder).removeRecursively();
            return 0;
        }
        FUZZ_CHECK(stored);
        FUZZ_CHECK(entriesOf(folder) == QStringList{productModel + QStringLiteral(".json")});
        FUZZ_CHECK(catalogue.load(productModel) == answerAsWritten);
        FUZZ_CHECK(catalogue.namedHosts() == hosts);
    } else {
        FUZZ_CHECK(!stored);
        FUZZ_CHECK(entriesOf(folder).isEmpty());
        FUZZ_CHECK(catalogue.load(productModel).isEmpty());
    }
    QDir(folder).removeRecursively();
    return 0;
}
