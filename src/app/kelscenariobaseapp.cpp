/*
 * Creates the scenario application, then runs the library probe once and ignores its result, so a
 * missing library does not stop the start-up. Setting a manager does nothing here and is left to a
 * subclass.
 */
#include "kelscenariobaseapp.h"

#include "kelscenarioapplication.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {
using GetBoardInfo = int (*)(qint32*, qint32*, int);
const char boardInfoFunction[] = "APPAPI_GetBoardInfo";
} // namespace

// The library path needs a living QCoreApplication, which is why KelScenarioSingleApp lists its
// application base before this one.
KelScenarioBaseApp::KelScenarioBaseApp() : m_pScenarioApplication(new KelScenarioApplication)
{
    probeBoardInfo(boardInfoLibrary());
}

KelScenarioBaseApp::~KelScenarioBaseApp()
{
    delete m_pScenarioApplication;
}

void KelScenarioBaseApp::setScenarioManager(IKelScenarioManager* manager)
{
    Q_UNUSED(manager)
}

QString KelScenarioBaseApp::boardInfoLibrary()
{
    // Anchored to the program's folder, never to the current directory: a library there could be anyone's.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/HidDev/app_api");
}

bool KelScenarioBaseApp::probeBoardInfo(const QString& library)
{
    QLibrary lib(library);
    GetBoardInfo function = nullptr;
    if (lib.load())
        function = reinterpret_cast<GetBoardInfo>(lib.resolve(boardInfoFunction));
    bool succeeded = false;
    // A nonzero return leads to one more call, a 0 ends the loop. While the function is
    // unresolved, each attempt tries to load the library again.
    for (int attempt = 0; attempt < 2 && !succeeded; ++attempt) {
        if (!function && lib.load())
            function = reinterpret_cast<GetBoardInfo>(lib.resolve(boardInfoFunction));
        if (!function)
            continue;
        qint32 first = 0;
        qint32 second = 0;
        succeeded = function(&first, &second, 0) == 0;
    }
    if (lib.isLoaded())
        lib.unload();
    return succeeded;
}
