/*
 * Starts a lock object unheld and releases any hold on destruction.
 */
#include "instancelock.h"

namespace Platform {

InstanceLock::InstanceLock(const QString& path) : m_path(path), m_handle(invalidHandle()) {}

InstanceLock::~InstanceLock()
{
    unlock();
}

} // namespace Platform
