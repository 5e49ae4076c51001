/*
 * Registers two Qt resource collections through std::call_once, so threads that call at the same
 * time wait until both are ready.
 */
#include "ui/tavixresources.h"

#include <QtGlobal>

#include <mutex>

static void registerTavixResources()
{
    Q_INIT_RESOURCE(tavix_images);
    Q_INIT_RESOURCE(tavix_translations);
}

void initTavixResources()
{
    static std::once_flag once;
    std::call_once(once, registerTavixResources);
}
